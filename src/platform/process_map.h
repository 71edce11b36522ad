// SPDX-License-Identifier: MIT
// Which file a loaded address of the process comes from, read from /proc/self/maps.
#ifndef VORAD_SRC_PLATFORM_PROCESS_MAP_H
#define VORAD_SRC_PLATFORM_PROCESS_MAP_H

#include <sys/types.h>

#include <climits>
#include <cstdint>

namespace vorad::platform {

// The file behind one address, as the process mapped it.
struct MappedFile {
    char path[PATH_MAX];    // as the kernel shows it
    std::uintmax_t offset;  // the file offset that `address` was loaded from
    dev_t device;
    ino_t inode;
};

// Fills `file` for the mapping of this process that contains `address`. Returns false
// when the map cannot be read or the address is not mapped from a file. Allocates
// nothing.
bool findMappedFile(const void* address, MappedFile& file) noexcept;

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_PROCESS_MAP_H
