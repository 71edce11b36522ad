// SPDX-License-Identifier: MIT
// KsFileMgr operation sequences (writeNextTag, readNextTag, flush, close, open,
// getCurrentTag) against a model of the record format and of the manager's record
// buffer: which records are buffered, which bytes the stream has taken, which
// record is current. The stream either keeps its bytes in a KsIOSMemory or is the
// fuzzer's own, which takes at most a fuzzed number of bytes per write and serves a
// short stream of records to read. The model holds the decided behaviour: a
// write-out the stream does not fully take fails, keeps the rest buffered and
// offers it first next time, and close reports it; flush and close after reading
// write nothing, and flush sets the read position back to the buffer's start;
// reading after writing first writes the buffered records out (a write-out the
// stream does not fully take fails the read), then refills. At the end the
// bytes the stream took are read back through a fresh manager and checked against
// the reference reader.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "record_reader.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::consumeText;
using vorad::fuzz::framedRecord;
using vorad::fuzz::kRecordHeaderSize;

constexpr std::size_t kBufferSize = 16384;
constexpr std::size_t kMaxData = kBufferSize - kRecordHeaderSize - 1;
// Bytes a memory stream surely takes (its chain holds 64 blocks of 4096).
constexpr std::size_t kMemoryRoom = 200000;

struct Record {
    std::uint16_t tag;
    std::string data;
};

// A stream that takes at most `limit` bytes per write into `sink` and reads from
// `source`. Open and close always succeed (close gives 1, as a memory stream does).
class TakingStream : public KsIOStream {
  public:
    TakingStream(std::string& sink, std::string source, std::size_t& limit)
        : sink(sink), source(std::move(source)), limit(limit) {}
    int close() override {
        setMode(modeNone);
        return 1;
    }
    void flush() override {}
    std::int16_t open() override { return 1; }
    std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) override {
        const std::size_t wanted = std::size_t{size} * count;
        const std::size_t taken =
            size == 0 ? 0 : std::min(wanted, source.size() - cursor) / size * size;
        std::memcpy(buffer, source.data() + cursor, taken);
        cursor += taken;
        return static_cast<std::uint16_t>(size == 0 ? count : taken / size);
    }
    std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) override {
        if (size == 0) {
            return count;
        }
        const std::size_t taken = std::min(std::size_t{size} * count, limit) / size * size;
        sink.append(buffer, taken);
        return static_cast<std::uint16_t>(taken / size);
    }

  private:
    std::string& sink;
    std::string source;
    std::size_t cursor = 0;
    std::size_t& limit;
};

class Session {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    void run() {
        memoryMode = input.ConsumeIntegralInRange(0, 3) == 0;
        if (memoryMode) {
            memory = new KsIOSMemory;
            FUZZ_CHECK(memory != nullptr);
            manager = std::make_unique<KsFileMgr>(memory);
        } else {
            manager = std::make_unique<KsFileMgr>(new TakingStream(taken, buildSource(), limit));
        }
        while (input.remaining_bytes() > 0) {
            step();
            FUZZ_CHECK(taken == sink || memoryMode);
        }
        finish();
    }

  private:
    // Up to eight records in well under one refill, so that every read comes from
    // the first refill.
    std::string buildSource() {
        std::string bytes;
        const auto records = input.ConsumeIntegralInRange(0, 8);
        for (int i = 0; i < records; ++i) {
            Record r{input.ConsumeIntegral<std::uint16_t>(), consumeText(input, 300)};
            source.push_back(r);
            bytes += framedRecord(r.tag, r.data);
        }
        return bytes;
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 9)) {
            case 0:
            case 1:
            case 2:
                write();
                break;
            case 3:
                flush();
                break;
            case 4:
                close();
                break;
            case 5:
                FUZZ_CHECK(manager->open() == 1);
                break;
            case 6:
                currentTag();
                break;
            case 7:
                if (!memoryMode) {
                    read();
                }
                break;
            case 8:
                if (!memoryMode) {
                    limit = input.ConsumeBool()
                                ? SIZE_MAX
                                : input.ConsumeIntegralInRange<std::size_t>(0, 20000);
                }
                break;
            default: {  // refused writes change nothing
                const bool tooLong = input.ConsumeBool();
                const std::string data(64, 'x');
                FUZZ_CHECK(manager->writeNextTag(1, tooLong ? kMaxData + 1 : 5,
                                                 tooLong ? data.data() : nullptr) == 0);
                break;
            }
        }
    }

    // The stream takes `pending` as far as it can; true when it took all of it.
    bool writeOut() {
        const std::size_t take = std::min(pending.size(), memoryMode ? SIZE_MAX : limit);
        sink += pending.substr(0, take);
        pending.erase(0, take);
        return pending.empty();
    }

    void write() {
        std::string data;
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
                data = std::string(
                    input.ConsumeIntegralInRange<std::size_t>(kMaxData - 40, kMaxData), 'L');
                break;
            case 1:
                data = std::string(input.ConsumeIntegralInRange<std::size_t>(1000, 9000), 'M');
                break;
            default:
                data = input.ConsumeRandomLengthString(200);
                break;
        }
        const auto tag = input.ConsumeIntegral<std::uint16_t>();
        if (sink.size() + pending.size() + kBufferSize > kMemoryRoom) {
            return;  // a memory stream's chain (here or in the replay) could cut it short
        }
        const Record r{tag, data};
        const std::int16_t result =
            manager->writeNextTag(tag, static_cast<std::uint16_t>(data.size()), data.data());
        if (!writing) {
            writing = true;  // whatever was read is dropped
            pending.clear();
            buffered = false;
        }
        const std::size_t size = kRecordHeaderSize + data.size();
        const bool fits = pending.size() + size < kBufferSize || writeOut();
        FUZZ_CHECK(result == (fits ? 1 : 0));
        if (fits) {
            pending += framedRecord(r.tag, r.data);
        }
    }

    // Flush writes out what is buffered (keeping what the stream refuses) and clears
    // the current record; after reading it only sets the read position back.
    void flush() {
        manager->flush();
        modelFlush();
    }

    void modelFlush() {
        if (writing) {
            if (!pending.empty()) {
                writeOut();
                current = Record{0, ""};
            }
        } else if (buffered && readIndex > 0) {
            readIndex = 0;
            current = Record{0, ""};
        }
    }

    void close() {
        const int result = manager->close();
        modelFlush();
        const bool complete = !writing || pending.empty();
        pending.clear();
        if (!writing) {
            // Reading position back at the start of the buffer.
            readIndex = 0;
        }
        FUZZ_CHECK(result == (complete ? 1 : -1));
    }

    void read() {
        std::uint16_t tag = 1;
        std::uint16_t length = 1;
        KsBuffer data;
        const std::int16_t result = manager->readNextTag(tag, length, data);
        if (writing) {
            if (!pending.empty() && !writeOut()) {
                FUZZ_CHECK(result == 0 && tag == 0 && length == 0 && data.len() == 0);
                return;
            }
            writing = false;
            buffered = false;
        }
        if (ended) {
            FUZZ_CHECK(result == 0 && tag == 0 && length == 0 && data.len() == 0);
            return;
        }
        if (!buffered && !refilled) {
            refilled = true;  // the first refill takes the whole source
            buffered = !source.empty();
            readIndex = 0;
        }
        if (!buffered || readIndex == source.size()) {
            FUZZ_CHECK(result == 0 && tag == 0 && length == 0);
            ended = true;
            buffered = false;
            return;
        }
        const Record& r = source[readIndex++];
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(tag == r.tag && length == r.data.size());
        FUZZ_CHECK(std::string(data.str(), data.len()) == r.data);
        current = r;
    }

    void currentTag() {
        std::uint16_t tag = 1;
        std::uint16_t length = 1;
        KsBuffer data;
        const std::int16_t result = manager->getCurrentTag(tag, length, data);
        FUZZ_CHECK(result == (current.tag != 0 ? 1 : 0));
        FUZZ_CHECK(tag == current.tag && length == current.data.size());
        FUZZ_CHECK(std::string(data.str(), data.len()) == current.data);
    }

    // Everything the stream took reads back as the reference reader reads it.
    void finish() {
        close();
        if (memoryMode) {
            memory->setMode(KsIOStream::modeRead);
            std::string back(sink.size() + 1, '\0');
            std::size_t got = 0;
            while (got < back.size()) {
                const auto piece =
                    static_cast<std::uint16_t>(std::min<std::size_t>(60000, back.size() - got));
                const std::uint16_t n = memory->read(back.data() + got, 1, piece);
                got += n;
                if (n < piece) {
                    break;
                }
            }
            FUZZ_CHECK(back.substr(0, got) == sink);
        }
        manager.reset();
        auto* replay = new KsIOSMemory;
        FUZZ_CHECK(replay != nullptr);
        for (std::size_t at = 0; at < sink.size(); at += 60000) {
            const auto piece =
                static_cast<std::uint16_t>(std::min<std::size_t>(60000, sink.size() - at));
            FUZZ_CHECK(replay->write(sink.data() + at, 1, piece) == piece);
        }
        replay->setMode(KsIOStream::modeRead);
        KsFileMgr reader(replay);
        vorad::fuzz::checkRecordReader(reader, sink);
    }

    FuzzedDataProvider& input;
    bool memoryMode = false;
    KsIOSMemory* memory = nullptr;  // owned by the manager
    std::unique_ptr<KsFileMgr> manager;
    std::string taken;  // what the fuzzer's stream took
    std::size_t limit = SIZE_MAX;
    std::vector<Record> source;

    // The model.
    std::string sink;     // bytes the stream took
    std::string pending;  // records buffered, not yet taken
    bool writing = false;
    bool buffered = false;  // the buffer holds the source, read up to readIndex
    bool refilled = false;  // the one refill with data has happened
    bool ended = false;     // a read found the end; every later one returns 0
    std::size_t readIndex = 0;
    Record current{0, ""};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}
