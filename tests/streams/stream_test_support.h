// SPDX-License-Identifier: MIT
// Helpers shared by the stream suites: a per-test temporary folder, record framing
// done by hand, and a scripted stream that records every call made on it.
#ifndef VORAD_TESTS_STREAMS_STREAM_TEST_SUPPORT_H
#define VORAD_TESTS_STREAMS_STREAM_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorad/ksstream.h"

namespace vorad::test {

// A fresh folder under the test temporary directory, removed with its contents.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const;

  private:
    std::string root;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// Equal byte strings; on a mismatch says where, without printing megabytes.
testing::AssertionResult sameBytes(const std::string& got, const std::string& expected);

// `count` bytes that depend on `seed`, NUL bytes included.
std::string patternBytes(std::size_t count, unsigned seed);

struct Record {
    std::uint16_t tag;
    std::string data;
};
inline bool operator==(const Record& a, const Record& b) {
    return a.tag == b.tag && a.data == b.data;
}
void PrintTo(const Record& record, std::ostream* os);

// The records as the format lays them out: tag, length, 0, little-endian, data.
std::string frame(const std::vector<Record>& records);

// What a scripted stream saw; it outlives the stream, which KsFileMgr deletes.
struct StreamLog {
    std::string written;              // every byte the stream took, in order
    std::vector<std::size_t> writes;  // byte count offered by each write call
    std::vector<std::size_t> reads;   // byte count asked for by each read call
    int opens = 0;
    int closes = 0;
    int flushes = 0;
    bool destroyed = false;
};

// A stream over a string that logs its calls. Reads deliver `source` from the
// start; each write takes at most writeLimit bytes (0 refuses every write).
class ScriptedStream : public KsIOStream {
  public:
    explicit ScriptedStream(StreamLog& log, std::string source = {},
                            std::size_t writeLimit = std::numeric_limits<std::size_t>::max());
    ~ScriptedStream() override;

    void setWriteLimit(std::size_t limit) { writeLimit = limit; }

    int close() override;
    void flush() override;
    std::int16_t open() override;
    std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) override;
    std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) override;

  private:
    StreamLog& log;
    std::string source;
    std::size_t readAt = 0;
    std::size_t writeLimit;
};

// Reads records until readNextTag returns 0 (or `limit` records); each one read
// must have data.len() == length.
std::vector<Record> readAll(KsFileMgr& reader, std::size_t limit = 100000);

}  // namespace vorad::test

#endif  // VORAD_TESTS_STREAMS_STREAM_TEST_SUPPORT_H
