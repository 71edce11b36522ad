// SPDX-License-Identifier: MIT
#include "stdio_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ksrec {

// Carries KsIOStream reads and writes over open stdio files and keeps the errno of the first
// failure in each stream. Reading copies what it delivers into a ring buffer, from which wordAt
// later picks header words; total is both the byte count and the ring position. Writing walks the
// record headers as they pass, so that a word queued with setReserved lands in the record with
// that index, and so has to be queued before that record is written. After a failure, read and
// write return 0 without touching the file.
StdioReadStream::StdioReadStream(std::FILE* in) : in(in) {
    setMode(modeRead);
}

std::uint16_t StdioReadStream::read(char* buffer, std::uint16_t size, std::uint16_t count) {
    if (size == 0 || count == 0 || readError != 0) {
        return 0;
    }
    // fread keeps reading a pipe until it has everything asked for, the input
    // ends or a read fails: the reader's pieces stay aligned to the first byte.
    errno = 0;
    const std::size_t got = std::fread(buffer, size, count, in);
    // The end of the input gives a short count too; only ferror tells a failure. Items that
    // arrived before the failure are still delivered, and later calls return 0.
    if (got < count && std::ferror(in) != 0) {
        readError = errno != 0 ? errno : EIO;
    }
    const std::size_t bytes = got * size;
    // Copies in pieces that stop at the end of the ring. With a ring of 8 bytes, total 6 and 5 new
    // bytes, 2 go to positions 6 and 7, then 3 to positions 0 to 2.
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t at = (total + done) % kRecentBytes;
        const std::size_t piece = std::min(bytes - done, kRecentBytes - at);
        std::memcpy(recent.data() + at, buffer + done, piece);
        done += piece;
    }
    if (total < kKeptBytes) {
        std::memcpy(first + total, buffer, std::min<std::size_t>(kKeptBytes - total, bytes));
    }
    total += bytes;
    return static_cast<std::uint16_t>(got);
}

std::uint16_t StdioReadStream::wordAt(std::uint64_t offset) const {
    // Both bytes must have been delivered and not yet been overwritten by later ones.
    if (offset + 2 > total || total - offset > kRecentBytes) {
        return 0;
    }
    // Each index wraps by itself, since a word may have its low byte at the end of the ring and
    // its high byte at the start.
    return static_cast<std::uint16_t>(recent[offset % kRecentBytes] |
                                      recent[(offset + 1) % kRecentBytes] << 8);
}

StdioWriteStream::StdioWriteStream(std::FILE* out) : out(out) {
    setMode(modeWrite);
}

void StdioWriteStream::noteError() {
    if (writeError == 0) {
        writeError = errno != 0 ? errno : EIO;
    }
}

int StdioWriteStream::close() {
    flush();
    // A write that failed earlier gives EOF even when this last flush succeeds.
    return writeError == 0 ? 0 : EOF;
}

void StdioWriteStream::flush() {
    errno = 0;
    if (std::fflush(out) != 0) {
        noteError();
    }
}

std::uint16_t StdioWriteStream::write(const char* buffer, std::uint16_t size, std::uint16_t count) {
    if (writeError != 0) {
        return 0;
    }
    const std::size_t bytes = std::size_t{size} * count;
    // The caller's buffer is const, so the words go into a copy, made only while some are pending.
    if (!reserved.empty()) {
        patched.assign(buffer, buffer + bytes);
        patchReserved(buffer, patched.data(), bytes);
        buffer = patched.data();
    } else {
        // Counts the records handed over, so that later words find theirs.
        patchReserved(buffer, nullptr, bytes);
    }
    errno = 0;
    const std::size_t put = std::fwrite(buffer, size, count, out);
    if (put < count) {
        noteError();
    }
    return static_cast<std::uint16_t>(put);
}

}  // namespace ksrec

namespace ksrec {

void StdioWriteStream::setReserved(std::uint64_t record, std::uint16_t word) {
    reserved.emplace_back(record, word);
}

// Walks the whole records in `records` (read from `from`, the same bytes), putting
// each pending word into its header.
void StdioWriteStream::patchReserved(const char* from, char* records, std::size_t bytes) {
    for (std::size_t at = 0; at + kRecordHeaderSize <= bytes; ++recordsSeen) {
        // Only the front of the queue is compared, so words have to be queued in rising record
        // order.
        if (!reserved.empty() && reserved.front().first == recordsSeen) {
            const std::uint16_t word = reserved.front().second;
            records[at + 4] = static_cast<char>(word & 0xFF);
            records[at + 5] = static_cast<char>(word >> 8);
            reserved.pop_front();
        }
        // Taken from `from`, because `records` is null when nothing is pending. Bytes 0x05 0x01
        // give 0x0105, so the next header is kRecordHeaderSize + 261 bytes on.
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(from[at + 2]) |
                                                     static_cast<unsigned char>(from[at + 3]) << 8);
        at += kRecordHeaderSize + length;
    }
}

}  // namespace ksrec
