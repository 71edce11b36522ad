// SPDX-License-Identifier: MIT
#include "core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "vorad/ksplatform.h"

namespace vorad::detail {
namespace {

using AllocateFn = void* (*)(std::size_t);
using ReleaseFn = void (*)(void*);

// Null means the default, malloc and free.
std::atomic<AllocateFn> installedAllocate{nullptr};
std::atomic<ReleaseFn> installedRelease{nullptr};

}  // namespace

void* allocate(std::size_t size) noexcept {
    if (size == 0) {
        size = 1;
    }
    AllocateFn hook = installedAllocate.load(std::memory_order_acquire);
    return hook != nullptr ? hook(size) : std::malloc(size);
}

void release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    ReleaseFn hook = installedRelease.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook(block);
    } else {
        std::free(block);
    }
}

void* resize(void* block, std::size_t keep, std::size_t size) noexcept {
    if (size == 0) {
        size = 1;
    }
    // realloc is the default allocator's own way to move a block, and it keeps the
    // block as it was when it fails. An installed allocator has no such operation.
    if (block != nullptr && keep != 0 &&
        installedAllocate.load(std::memory_order_acquire) == nullptr) {
        return std::realloc(block, size);
    }
    void* fresh = allocate(size);
    if (fresh == nullptr) {
        return nullptr;
    }
    if (keep != 0) {
        std::memcpy(fresh, block, keep);
    }
    release(block);
    return fresh;
}

}  // namespace vorad::detail

void ksSetAllocator(void* (*allocate)(std::size_t), void (*release)(void*)) {
    if (allocate == nullptr || release == nullptr) {
        allocate = nullptr;
        release = nullptr;
    }
    vorad::detail::installedRelease.store(release, std::memory_order_release);
    vorad::detail::installedAllocate.store(allocate, std::memory_order_release);
}
