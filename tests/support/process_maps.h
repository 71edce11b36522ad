// SPDX-License-Identifier: MIT
// Reads the memory mappings of the test process from /proc/self/maps. Header-only and
// free of the library, so that programs which load the library themselves can use it.
#ifndef VORAD_TESTS_SUPPORT_PROCESS_MAPS_H
#define VORAD_TESTS_SUPPORT_PROCESS_MAPS_H

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorad::test {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool writable = false;
    bool executable = false;
    std::uintmax_t offset = 0;  // where in the file the mapping starts
    std::string path;           // empty for an anonymous mapping

    bool contains(std::uintptr_t address) const { return start <= address && address < end; }
    bool overlaps(std::uintptr_t from, std::uintptr_t to) const { return start < to && from < end; }
};

// The mappings of this process. The file is read in one go into static storage before
// anything is allocated, so reading it does not itself add or move a mapping.
inline std::vector<Mapping> processMappings() {
    static char text[1 << 20];
    std::size_t length = 0;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = 0;
        while (length < sizeof text - 1 &&
               (got = ::read(fd, text + length, sizeof text - 1 - length)) > 0) {
            length += static_cast<std::size_t>(got);
        }
        ::close(fd);
    }
    text[length] = '\0';

    std::vector<Mapping> mappings;
    for (const char* at = text; *at != '\0';) {
        const char* lineEnd = at;
        while (*lineEnd != '\n' && *lineEnd != '\0') {
            ++lineEnd;
        }
        const std::string line(at, lineEnd);
        at = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;

        unsigned long start = 0;
        unsigned long end = 0;
        unsigned long offset = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %*s %*s %n", &start, &end, perms, &offset,
                        &pathAt) < 4) {
            continue;
        }
        Mapping mapping;
        mapping.start = start;
        mapping.end = end;
        mapping.writable = perms[1] == 'w';
        mapping.executable = perms[2] == 'x';
        mapping.offset = offset;
        mapping.path = line.substr(static_cast<std::size_t>(pathAt));
        mappings.push_back(mapping);
    }
    return mappings;
}

namespace detail {

inline std::vector<Mapping> anonymousExecutable(const std::vector<Mapping>& mappings) {
    std::vector<Mapping> found;
    for (const Mapping& mapping : mappings) {
        if (mapping.executable && mapping.path.empty()) {
            found.push_back(mapping);
        }
    }
    return found;
}

// The anonymous executable mappings that were there before any code of the program or
// of its libraries ran. None in a native process; under qemu-user, the page of
// signal-return code the emulator maps for the program.
inline std::vector<Mapping>& startupAnonymousExecutable() {
    static std::vector<Mapping> mappings;
    return mappings;
}

inline void recordStartupMappings() {
    static bool recorded = false;
    if (!recorded) {
        recorded = true;
        startupAnonymousExecutable() = anonymousExecutable(processMappings());
    }
}

// Pre-initialisation functions run before the constructors of every shared library.
[[gnu::used,
  gnu::section(".preinit_array")]] static void (*const recordAtStartup)() = recordStartupMappings;

}  // namespace detail

// The anonymous executable mappings the program and its libraries made: in these tests,
// the pages of thunk code.
inline std::vector<Mapping> anonymousExecutableMappings() {
    std::vector<Mapping> found;
    for (const Mapping& mapping : detail::anonymousExecutable(processMappings())) {
        bool atStartup = false;
        for (const Mapping& early : detail::startupAnonymousExecutable()) {
            atStartup = atStartup || (early.start == mapping.start && early.end == mapping.end);
        }
        if (!atStartup) {
            found.push_back(mapping);
        }
    }
    return found;
}

// The executable mappings that copy code the process has mapped already: a file range
// mapped executable a second time, which is how a callback table maps its thunk code.
// (The program's or library's own text is mapped once.)
inline std::vector<Mapping> copiedCodeMappings() {
    const std::vector<Mapping> mappings = processMappings();
    std::vector<Mapping> copies;
    for (const Mapping& mapping : mappings) {
        if (!mapping.executable || mapping.path.empty()) {
            continue;
        }
        const std::uintmax_t from = mapping.offset;
        const std::uintmax_t to = from + (mapping.end - mapping.start);
        for (const Mapping& other : mappings) {
            const std::uintmax_t otherTo = other.offset + (other.end - other.start);
            // The copy is the smaller one: it covers only the thunk code, inside the
            // file's text.
            if (&other != &mapping && other.executable && other.path == mapping.path &&
                other.offset <= from && to <= otherTo &&
                (other.end - other.start) > (mapping.end - mapping.start)) {
                copies.push_back(mapping);
                break;
            }
        }
    }
    return copies;
}

// The mappings that hold a callback table's thunk code, whichever way it was mapped.
inline std::vector<Mapping> thunkCodeMappings() {
    std::vector<Mapping> found = anonymousExecutableMappings();
    for (const Mapping& copy : copiedCodeMappings()) {
        found.push_back(copy);
    }
    return found;
}

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_PROCESS_MAPS_H
