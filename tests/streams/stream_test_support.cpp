// SPDX-License-Identifier: MIT
#include "stream_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vorad::test {

// Gives the stream tests a disposable folder, whole-file access, repeatable byte patterns, framed
// records and a scripted stream that logs its calls. ScriptedStream serves reads from a fixed
// source and collects writes in the caller's log, which it also marks on destruction, so the log
// has to outlive it. frame turns records into bytes, while readAll collects records from a
// KsFileMgr.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "vorad-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and returns a pointer into the same buffer,
    // so the result has to be copied before pattern goes away.
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "cannot create a folder from " << pattern;
    } else {
        root = made;
    }
}

TempFolder::~TempFolder() {
    if (!root.empty()) {
        // The error_code overload reports file system errors here instead of throwing out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

// The name must be relative, since joining an absolute path would discard the folder.
std::string TempFolder::path(const std::string& name) const {
    return (std::filesystem::path(root) / name).string();
}

// A file that cannot be opened gives an empty string, just like an empty file, so tests that need
// the difference ask the file system.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) {
        return testing::AssertionSuccess();
    }
    // Passing both ends copes with unequal lengths: "abc" against "abcdef" reports offset 3.
    const auto diff = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << got.size() << " bytes where " << expected.size()
           << " were expected; first difference at offset " << (diff.first - got.begin());
}

// The same seed gives the same bytes, and unsigned wraparound is intended. The top byte is used
// because the low bits of such a generator repeat quickly.
std::string patternBytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

void PrintTo(const Record& record, std::ostream* os) {
    *os << "{tag " << record.tag << ", " << record.data.size() << " bytes}";
}

std::string frame(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) {
        // Data must fit 16 bits. Tag 0x0102 with 3 bytes gives the header 02 01 03 00 00 00.
        const auto length = static_cast<std::uint16_t>(r.data.size());
        const char header[6] = {static_cast<char>(r.tag & 0xFF),
                                static_cast<char>(r.tag >> 8),
                                static_cast<char>(length & 0xFF),
                                static_cast<char>(length >> 8),
                                0,
                                0};
        bytes.append(header, sizeof header);
        bytes += r.data;
    }
    return bytes;
}

ScriptedStream::ScriptedStream(StreamLog& log, std::string source, std::size_t writeLimit)
    : log(log), source(std::move(source)), writeLimit(writeLimit) {}

ScriptedStream::~ScriptedStream() {
    log.destroyed = true;
}

int ScriptedStream::close() {
    ++log.closes;
    setMode(modeNone);
    return 7;  // a result no real stream gives, so a test sees it passed on
}

void ScriptedStream::flush() {
    ++log.flushes;
}

std::int16_t ScriptedStream::open() {
    ++log.opens;
    return 1;
}

std::uint16_t ScriptedStream::read(char* buffer, std::uint16_t size, std::uint16_t count) {
    const std::size_t wanted = std::size_t{size} * count;
    log.reads.push_back(wanted);
    // readAt never passes the source's size, so the subtraction cannot wrap.
    const std::size_t taken = std::min(wanted, source.size() - readAt);
    std::copy_n(source.data() + readAt, taken, buffer);
    readAt += taken;
    return size == 0 ? 0 : static_cast<std::uint16_t>(taken / size);
}

std::uint16_t ScriptedStream::write(const char* buffer, std::uint16_t size, std::uint16_t count) {
    const std::size_t offered = std::size_t{size} * count;
    log.writes.push_back(offered);
    // The limit applies to each call and is rounded down to whole elements: limit 10 with size 4
    // and count 5 takes 8 bytes and returns 2.
    const std::size_t taken = size == 0 ? 0 : std::min(offered, writeLimit) / size * size;
    log.written.append(buffer, taken);
    return size == 0 ? 0 : static_cast<std::uint16_t>(taken / size);
}

std::vector<Record> readAll(KsFileMgr& reader, std::size_t limit) {
    std::vector<Record> records;
    KsBuffer data;
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    // The limit is tested first, so no record beyond it is consumed; any result other than 1 ends
    // the loop.
    while (records.size() < limit && reader.readNextTag(tag, length, data) == 1) {
        EXPECT_EQ(data.len(), length) << "record " << records.size();
        records.push_back({tag, std::string(data.str(), data.len())});
    }
    return records;
}

}  // namespace vorad::test
