// SPDX-License-Identifier: MIT
#include "platform/process_map.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vorad::platform {
namespace {

// Reads a file line by line through a fixed buffer. A line too long for the buffer is
// skipped whole.
class LineReader {
  public:
    explicit LineReader(int fd) : fd(fd) {}

    // The next line without its newline, NUL-terminated; null at the end or on error.
    const char* next() noexcept {
        for (;;) {
            if (char* line = takeLine()) {
                return line;
            }
            if (!refill()) {
                return nullptr;
            }
        }
    }

  private:
    char* takeLine() noexcept {
        char* newline = static_cast<char*>(std::memchr(buffer + start, '\n', end - start));
        if (newline == nullptr) {
            return nullptr;
        }
        char* line = buffer + start;
        *newline = '\0';
        start = static_cast<std::size_t>(newline - buffer) + 1;
        if (skipping) {
            skipping = false;
            return takeLine();
        }
        return line;
    }

    bool refill() noexcept {
        if (start == 0 && end == sizeof buffer) {
            skipping = true;  // no newline in a full buffer: drop the overlong line
            end = 0;
        }
        std::memmove(buffer, buffer + start, end - start);
        end -= start;
        start = 0;
        const ssize_t got = ::read(fd, buffer + end, sizeof buffer - end);
        if (got <= 0) {
            return false;
        }
        end += static_cast<std::size_t>(got);
        return true;
    }

    int fd;
    char buffer[PATH_MAX + 256];
    std::size_t start = 0;
    std::size_t end = 0;
    bool skipping = false;
};

// Parses one line of the map ("start-end perms offset major:minor inode path") into
// `file` if its range contains `address` and it names a file.
bool parseLine(const char* line, std::uintptr_t address, MappedFile& file) noexcept {
    std::uintmax_t from = 0;
    std::uintmax_t to = 0;
    std::uintmax_t offset = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::uintmax_t inode = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxMAX "-%" SCNxMAX " %*s %" SCNxMAX " %x:%x %" SCNuMAX " %n", &from,
                    &to, &offset, &major, &minor, &inode, &pathAt) < 6 ||
        address < from || address >= to || inode == 0 || line[pathAt] != '/') {
        return false;
    }
    const std::size_t length = std::strlen(line + pathAt);
    if (length >= sizeof file.path) {
        return false;
    }
    std::memcpy(file.path, line + pathAt, length + 1);
    file.offset = offset + (address - from);
    file.device = makedev(major, minor);
    file.inode = static_cast<ino_t>(inode);
    return true;
}

}  // namespace

bool findMappedFile(const void* address, MappedFile& file) noexcept {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    LineReader reader(fd);
    bool found = false;
    while (const char* line = reader.next()) {
        if (parseLine(line, wanted, file)) {
            found = true;
            break;
        }
    }
    ::close(fd);
    return found;
}

}  // namespace vorad::platform
