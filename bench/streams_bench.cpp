// SPDX-License-Identifier: MIT
// The stream family against the C library and plain memory: tagged records written
// and read back through KsFileMgr over a file and over memory, against the same
// records framed by hand, and KsIOSMemory against memcpy.
//
// Names follow "<pair>/<side>[/<piece size>]": side "vorad" is the library, "peer"
// the facility a user would pick instead. bench/run pairs them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "vorad/vorad.h"

namespace {

// Records written to the file, each 0 to kMaxRecordBytes random bytes long.
constexpr std::size_t kFileRecords = 100000;
constexpr std::uint16_t kMaxRecordBytes = 200;
// Record header of the tagged format: tag, length and a reserved word, 16 bits each,
// little-endian.
constexpr std::size_t kHeaderBytes = 6;
// The stdio buffer of the hand-framed peer: the size of KsFileMgr's record buffer.
constexpr std::size_t kStdioBufferBytes = 16384;
// A memory stream holds 64 blocks of 4096 bytes: the records over memory stay below.
constexpr std::size_t kMemoryRecordBytes = 250000;
// Bytes written and read through a memory stream, in pieces of 1, 64 and 4096 bytes.
constexpr std::size_t kMemoryStreamBytes = 200 * 1024;
constexpr std::uint16_t kLargestPiece = 4096;

// Random records, generated once: the same data for every side.
struct RecordSet {
    std::vector<char> bytes;
    std::vector<std::size_t> offsets;
    std::vector<std::uint16_t> lengths;

    std::size_t size() const { return lengths.size(); }
    const char* data(std::size_t i) const { return bytes.data() + offsets[i]; }
    std::uint16_t tag(std::size_t i) const { return static_cast<std::uint16_t>(i % 0xFFFF + 1); }
};

const RecordSet& records() {
    static const RecordSet set = [] {
        RecordSet made;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(0, kMaxRecordBytes);
        std::uniform_int_distribution<int> byte(0, 255);
        for (std::size_t i = 0; i < kFileRecords; ++i) {
            made.offsets.push_back(made.bytes.size());
            made.lengths.push_back(static_cast<std::uint16_t>(length(random)));
            for (int b = 0; b < made.lengths.back(); ++b) {
                made.bytes.push_back(static_cast<char>(byte(random)));
            }
        }
        return made;
    }();
    return set;
}

// How many of the records, from the first, fit into kMemoryRecordBytes.
std::size_t recordsInMemory() {
    const RecordSet& set = records();
    std::size_t bytes = 0;
    std::size_t n = 0;
    while (n < set.size() && bytes + kHeaderBytes + set.lengths[n] <= kMemoryRecordBytes) {
        bytes += kHeaderBytes + set.lengths[n];
        ++n;
    }
    return n;
}

std::string scratchPath(const char* what) {
    return "/tmp/vorad_bench_" + std::string(what) + "_" + std::to_string(getpid()) + ".dat";
}

void storeHeader(char* header, std::uint16_t tag, std::uint16_t length) {
    const std::uint16_t words[3] = {tag, length, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        header[2 * i] = static_cast<char>(words[i] & 0xFF);
        header[2 * i + 1] = static_cast<char>(words[i] >> 8);
    }
}

std::uint16_t loadLength(const char* header) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(header[2]) |
                                      (static_cast<unsigned char>(header[3]) << 8));
}

// Writes the first `n` records; false when one is refused.
bool writeRecords(KsFileMgr& writer, std::size_t n) {
    const RecordSet& set = records();
    for (std::size_t i = 0; i < n; ++i) {
        if (writer.writeNextTag(set.tag(i), set.lengths[i], set.data(i)) == 0) {
            return false;
        }
    }
    return true;
}

// Reads `n` records back; false when one is missing or differs in tag or length.
bool readRecords(KsFileMgr& reader, std::size_t n) {
    const RecordSet& set = records();
    KsBuffer data;
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (reader.readNextTag(tag, length, data) == 0 || tag != set.tag(i) ||
            length != set.lengths[i]) {
            return false;
        }
        benchmark::DoNotOptimize(data.str());
    }
    return reader.readNextTag(tag, length, data) == 0;
}

void recordsFileVorad(benchmark::State& state) {
    const std::string path = scratchPath("records");
    for (auto _ : state) {
        KsFileMgr writer(new KsIOSFile(path.c_str(), KsIOStream::modeWrite));
        bool ok = writeRecords(writer, kFileRecords);
        ok = writer.close() == 0 && ok;
        KsFileMgr reader(new KsIOSFile(path.c_str(), KsIOStream::modeRead));
        if (!readRecords(reader, kFileRecords) || !ok) {
            state.SkipWithError("records lost");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFileRecords));
}
VORAD_BENCHMARK(recordsFileVorad)->Name("records_file_100k/vorad")->Unit(benchmark::kMillisecond);

// The same records framed by hand with fwrite and fread through a 16 KiB buffer.
void recordsFilePeer(benchmark::State& state) {
    const std::string path = scratchPath("framed");
    const RecordSet& set = records();
    std::vector<char> stdioBuffer(kStdioBufferBytes);
    std::vector<char> data(kMaxRecordBytes);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "w+b");
        if (file == nullptr) {
            state.SkipWithError("cannot create the file");
            break;
        }
        std::setvbuf(file, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
        char header[kHeaderBytes];
        for (std::size_t i = 0; i < set.size(); ++i) {
            storeHeader(header, set.tag(i), set.lengths[i]);
            std::fwrite(header, 1, kHeaderBytes, file);
            std::fwrite(set.data(i), 1, set.lengths[i], file);
        }
        bool ok = std::fclose(file) == 0;
        file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        std::setvbuf(file, stdioBuffer.data(), _IOFBF, stdioBuffer.size());
        std::size_t read = 0;
        while (std::fread(header, 1, kHeaderBytes, file) == kHeaderBytes) {
            const std::uint16_t length = loadLength(header);
            data.resize(length);
            if (std::fread(data.data(), 1, length, file) != length) {
                break;
            }
            benchmark::DoNotOptimize(data.data());
            ++read;
        }
        std::fclose(file);
        if (read != set.size() || !ok) {
            state.SkipWithError("records lost");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFileRecords));
}
VORAD_BENCHMARK(recordsFilePeer)->Name("records_file_100k/peer")->Unit(benchmark::kMillisecond);

// As many records as a memory stream holds, written, rewound and read back. The one
// stream is reused, as the peer reuses its vector: a fresh stream per pass would
// measure the C library giving its 4 KiB blocks back to the system and faulting
// them in again (each pass frees the top of the heap), not the stream.
void recordsMemoryVorad(benchmark::State& state) {
    const std::size_t n = recordsInMemory();
    KsIOSMemory* memory = new KsIOSMemory;
    if (memory == nullptr) {
        state.SkipWithError("no memory stream");
        return;
    }
    KsFileMgr owner(memory);
    for (auto _ : state) {
        memory->setMode(KsIOStream::modeWrite);
        KsFileMgr records(memory);
        bool ok = writeRecords(records, n);
        records.flush();
        memory->setMode(KsIOStream::modeRead);
        ok = readRecords(records, n) && ok;
        records.init();  // hands the stream back to its owner
        if (!ok) {
            state.SkipWithError("records lost");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
VORAD_BENCHMARK(recordsMemoryVorad)->Name("records_memory/vorad")->Unit(benchmark::kMicrosecond);

// The same records framed into a std::vector<char> and taken out again.
void recordsMemoryPeer(benchmark::State& state) {
    const std::size_t n = recordsInMemory();
    const RecordSet& set = records();
    std::vector<char> stream;
    std::vector<char> data;
    for (auto _ : state) {
        stream.clear();
        char header[kHeaderBytes];
        for (std::size_t i = 0; i < n; ++i) {
            storeHeader(header, set.tag(i), set.lengths[i]);
            stream.insert(stream.end(), header, header + kHeaderBytes);
            stream.insert(stream.end(), set.data(i), set.data(i) + set.lengths[i]);
        }
        std::size_t at = 0;
        std::size_t read = 0;
        while (at + kHeaderBytes <= stream.size()) {
            const std::uint16_t length = loadLength(stream.data() + at);
            at += kHeaderBytes;
            if (at + length > stream.size()) {
                break;
            }
            data.assign(stream.data() + at, stream.data() + at + length);
            benchmark::DoNotOptimize(data.data());
            at += length;
            ++read;
        }
        if (read != n) {
            state.SkipWithError("records lost");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
VORAD_BENCHMARK(recordsMemoryPeer)->Name("records_memory/peer")->Unit(benchmark::kMicrosecond);

std::vector<char> patternBytes() {
    std::vector<char> bytes(kMemoryStreamBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    return bytes;
}

// Bytes and pieces (the operations bench/run counts instructions for) per pass.
void setPieceBytes(benchmark::State& state, std::size_t piece) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMemoryStreamBytes));
    const std::size_t pieces = (kMemoryStreamBytes + piece - 1) / piece;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pieces));
}

// The stream is rewound before each pass, so after the first one it writes into
// blocks it already has, as a reused memcpy target does.
void memoryWriteVorad(benchmark::State& state) {
    const std::vector<char> source = patternBytes();
    const auto piece = static_cast<std::uint16_t>(state.range(0));
    KsIOSMemory memory;
    KsIOStream& stream = memory;
    for (auto _ : state) {
        stream.setMode(KsIOStream::modeWrite);
        for (std::size_t at = 0; at < source.size(); at += piece) {
            if (stream.write(source.data() + at, 1, piece) != piece) {
                state.SkipWithError("short write");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    setPieceBytes(state, piece);
}
VORAD_BENCHMARK(memoryWriteVorad)
    ->Name("memstream_write/vorad")
    ->Arg(1)
    ->Arg(64)
    ->Arg(kLargestPiece);

// Both buffers of the memcpy peers are large enough to be mapped pages of their own.
// Source and target at the same offset within a page would make each load wait for
// an earlier store with the same low address bits (4K aliasing), which the stream's
// blocks never do: the target starts half a page further on.
constexpr std::size_t kPeerTargetOffset = 2048;

void memcpyPieces(benchmark::State& state) {
    const std::vector<char> source = patternBytes();
    const auto piece = static_cast<std::size_t>(state.range(0));
    std::vector<char> buffer(source.size() + kPeerTargetOffset);
    char* target = buffer.data() + kPeerTargetOffset;
    for (auto _ : state) {
        for (std::size_t at = 0; at < source.size(); at += piece) {
            std::memcpy(target + at, source.data() + at, piece);
        }
        benchmark::ClobberMemory();
    }
    setPieceBytes(state, piece);
}
VORAD_BENCHMARK(memcpyPieces)->Name("memstream_write/peer")->Arg(1)->Arg(64)->Arg(kLargestPiece);

void memoryReadVorad(benchmark::State& state) {
    const std::vector<char> source = patternBytes();
    const auto piece = static_cast<std::uint16_t>(state.range(0));
    std::vector<char> target(source.size());
    KsIOSMemory memory;
    KsIOStream& stream = memory;
    // Counts are 16-bit: fill the stream in pieces of the largest size measured.
    for (std::size_t at = 0; at < source.size(); at += kLargestPiece) {
        stream.write(source.data() + at, 1, kLargestPiece);
    }
    for (auto _ : state) {
        stream.setMode(KsIOStream::modeRead);
        for (std::size_t at = 0; at < target.size(); at += piece) {
            if (stream.read(target.data() + at, 1, piece) != piece) {
                state.SkipWithError("short read");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    setPieceBytes(state, piece);
}
VORAD_BENCHMARK(memoryReadVorad)->Name("memstream_read/vorad")->Arg(1)->Arg(64)->Arg(kLargestPiece);

VORAD_BENCHMARK(memcpyPieces)->Name("memstream_read/peer")->Arg(1)->Arg(64)->Arg(kLargestPiece);

}  // namespace
