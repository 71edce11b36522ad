// SPDX-License-Identifier: MIT
// KsIOStream over an open stdio stream, so that KsFileMgr reads standard input, a
// pipe or a file in one pass, and writes to standard output or an opened file.
#ifndef VORAD_TOOLS_KSREC_STDIO_STREAM_H
#define VORAD_TOOLS_KSREC_STDIO_STREAM_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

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
    // The 16-bit little-endian word at stream offset `offset`, among the last
    // kRecentBytes delivered (0 when it is not there): what the reader's buffer
    // holds, so the header of the record the reader just gave.
    std::uint16_t wordAt(std::uint64_t offset) const;

  private:
    static constexpr std::size_t kRecentBytes = 4 * kRecordBufferSize;

    std::FILE* in;
    std::vector<unsigned char> recent = std::vector<unsigned char>(kRecentBytes);
    std::uint64_t total = 0;
    unsigned char first[kKeptBytes] = {};
    int readError = 0;
};

// Writes to `out`. Does not own `out`; close flushes it and reports a failed
// write or flush as EOF (-1), else 0, and error() tells why. The writer writes 0
// as every header's reserved word; setReserved gives a record another one, put
// into its header on the way out (the writer hands over whole records only).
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
    // Gives the record with index `record` (counted from 0 in the order written)
    // the reserved word `word`, before that record is handed over.
    void setReserved(std::uint64_t record, std::uint16_t word);

  private:
    void noteError();
    void patchReserved(const char* from, char* records, std::size_t bytes);

    std::FILE* out;
    int writeError = 0;
    std::uint64_t recordsSeen = 0;
    std::deque<std::pair<std::uint64_t, std::uint16_t>> reserved;  // in record order
    std::vector<char> patched;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_STDIO_STREAM_H
