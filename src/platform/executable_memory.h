// The executable-memory stand-in: page-granular blocks that start out readable and
// writable and whose leading pages can then be sealed read+execute. Only the callback
// table uses it; no page is ever writable and executable at once.
#ifndef VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H
#define VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H

#include <cstddef>

namespace vorad::platform {

// The size of a page of the process; every block and sealed range is a whole
// number of pages.
std::size_t pageSize() noexcept;

// Maps `size` bytes (a multiple of pageSize()) of zero-filled, readable and writable,
// non-executable private memory. Returns the block, or null when it cannot be mapped.
void* mapWritableBlock(std::size_t size) noexcept;

// Turns the first `size` bytes of a mapped block (a multiple of pageSize()) into
// read+execute pages that can no longer be written. Returns true on success; on
// failure the pages stay as they were.
bool sealExecutable(void* start, std::size_t size) noexcept;

// Unmaps a block from mapWritableBlock(); `size` is the size it was mapped with.
void unmapBlock(void* block, std::size_t size) noexcept;

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H
