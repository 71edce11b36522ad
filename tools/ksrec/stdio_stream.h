// SPDX-License-Identifier: MIT
// KsIOStream over an open stdio stream, so that KsFileMgr reads standard input, a
// pipe or a file in one pass, and writes to standard output or an opened file.
#ifndef VORAD_TOOLS_KSREC_STDIO_STREAM_H
#define VORAD_TOOLS_KSREC_STDIO_STREAM_H

#include <cstdint>
#include <cstdio>

#include "record_format.h"
#include "vorad/ksstream.h"

namespace ksrec {

// Reads `in` from where it stands; each read delivers the full count unless the
// input ends or fails, also from a pipe. Counts the bytes delivered and keeps the
// first record header's worth. Does not own `in`. open, close and flush do nothing.
class StdioReadStream : public KsIOStream {
  public:
    static constexpr std::size_t kKeptBytes = kRecordHeaderSize;

    explicit StdioReadStream(std::FILE* in);

    int close() override { return 0; }
    void flush() override {}
    std::int16_t open() override { return 1; }
    std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) override;
    std::uint16_t write(const char*, std::uint16_t, std::uint16_t) override { return 0; }

    // Bytes delivered so far.
    std::uint64_t delivered() const { return total; }
    // The first min(delivered(), kKeptBytes) bytes delivered.
    const unsigned char* firstBytes() const { return first; }
    // The errno of a failed read, or 0 while none failed.
    int error() const { return readError; }

  private:
    std::FILE* in;
    std::uint64_t total = 0;
    unsigned char first[kKeptBytes] = {};
    int readError = 0;
};

// Writes to `out`. Does not own `out`; close flushes it and reports a failed
// write or flush as EOF (-1), else 0, and error() tells why.
class StdioWriteStream : public KsIOStream {
  public:
    explicit StdioWriteStream(std::FILE* out);

    int close() override;
    void flush() override;
    std::int16_t open() override { return 1; }
    std::uint16_t read(char*, std::uint16_t, std::uint16_t) override { return 0; }
    std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) override;

    // The errno of the first failed write or flush, or 0.
    int error() const { return writeError; }

  private:
    void noteError();

    std::FILE* out;
    int writeError = 0;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_STDIO_STREAM_H
