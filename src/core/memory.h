// SPDX-License-Identifier: MIT
// The library's one allocation module: every block the library allocates (objects,
// string data, list arrays, stream blocks, thunk records) comes from here, through
// the allocator installed with ksSetAllocator.
#ifndef VORAD_SRC_CORE_MEMORY_H
#define VORAD_SRC_CORE_MEMORY_H

#include <cstddef>

namespace vorad::detail {

// A block of at least `size` bytes (a zero size is taken as one), or null when the
// installed allocator cannot supply it. Never throws.
void* allocate(std::size_t size) noexcept;

// Gives a block from allocate() back; null is ignored.
void release(void* block) noexcept;

// An uninitialised array of `count` elements of T, or null on exhaustion or when the
// byte size would overflow.
template <typename T>
T* allocateArray(std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(allocate(count * sizeof(T)));
}

// Gives `block` (from allocate(), or null) the size `size`, keeping its first `keep`
// bytes (at most the smaller of the two sizes); the rest of the bytes have no defined
// value. Returns the block, which may have moved, or null when the installed allocator
// cannot supply it, and then `block` is untouched. The default allocator grows a block
// in place where it can, so growing by small steps need not copy every time.
void* resize(void* block, std::size_t keep, std::size_t size) noexcept;

// resize() for an array of `count` elements of T, keeping the first `keep` elements.
template <typename T>
T* resizeArray(T* block, std::size_t keep, std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(resize(block, keep * sizeof(T), count * sizeof(T)));
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_MEMORY_H
