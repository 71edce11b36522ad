// SPDX-License-Identifier: MIT
// The executable-memory stand-in: page-granular blocks that hold a private copy of
// some of the program's own code, read+execute, followed by read+write data pages.
// Only the callback table uses it. No page is ever writable and executable at once,
// and unless no file or memfd can be had no anonymous memory ever becomes executable,
// so the blocks work where a memory-deny-write-execute policy forbids making memory
// executable.
#ifndef VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H
#define VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H

#include <cstddef>

namespace vorad::platform {

// The size of a page of the process.
std::size_t pageSize() noexcept;

// Maps a block of `codeSize + dataSize` bytes, close below the program's image where
// there is room: first a copy of the `codeSize` bytes of loaded code at `code`,
// read+execute, then `dataSize` bytes of zero-filled, read+write, non-executable
// memory. The copy is mapped from a descriptor found on the first call and kept until
// the library is unloaded: the file the code was loaded from (the shared library or
// the executable), if it can still be opened as the very file the process mapped;
// otherwise a sealed memfd holding a copy of the loaded code. Where neither is there,
// or the descriptor has since been closed by someone else, the code is written into
// anonymous memory that is sealed read+execute before it is returned. `code` must be
// position-independent, refer to nothing outside the block and be the same on every
// call; it and both sizes must be page-aligned. Returns the block, or null when no
// way works.
void* mapCodeCopy(const void* code, std::size_t codeSize, std::size_t dataSize) noexcept;

// Unmaps a block from mapCodeCopy(); `size` is the size it was mapped with. Does
// nothing for null.
void unmapBlock(void* block, std::size_t size) noexcept;

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_EXECUTABLE_MEMORY_H
