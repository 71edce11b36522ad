// SPDX-License-Identifier: MIT
#include "stdio_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ksrec {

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
    if (got < count && std::ferror(in) != 0) {
        readError = errno != 0 ? errno : EIO;
    }
    const std::size_t bytes = got * size;
    if (total < kKeptBytes) {
        std::memcpy(first + total, buffer, std::min<std::size_t>(kKeptBytes - total, bytes));
    }
    total += bytes;
    return static_cast<std::uint16_t>(got);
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
    errno = 0;
    const std::size_t put = std::fwrite(buffer, size, count, out);
    if (put < count) {
        noteError();
    }
    return static_cast<std::uint16_t>(put);
}

}  // namespace ksrec
