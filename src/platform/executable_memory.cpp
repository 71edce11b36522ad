#include "platform/executable_memory.h"

#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>

namespace vorad::platform {
namespace {

// How many places just below the program are tried for a block before the kernel
// chooses one.
constexpr std::size_t kPlacesBelowProgram = 16;

// Each place lies a random number of pages, up to this many, further down, so that a
// thunk's address does not give away where the program was loaded. 65536 pages of
// 4 KiB keep the block within 256 MiB of the program: still a near branch.
constexpr std::uintptr_t kRandomPages = 65536;

// A random number of bytes, a whole number of pages below kRandomPages pages; 0 when
// no random bytes can be had.
std::uintptr_t randomPageOffset() noexcept {
    std::uintptr_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        return 0;
    }
    return (random % kRandomPages) * pageSize();
}

// The page where the program's image begins (its program headers lie at its start),
// or 0 when it is not known.
std::uintptr_t programStart() noexcept {
    const auto headers = static_cast<std::uintptr_t>(::getauxval(AT_PHDR));
    return headers & ~(static_cast<std::uintptr_t>(pageSize()) - 1);
}

void* mapReadWrite(void* place, std::size_t size, int placement) noexcept {
    void* block =
        ::mmap(place, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | placement, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

std::size_t pageSize() noexcept {
    static const std::size_t size = [] {
        const long reported = ::sysconf(_SC_PAGESIZE);
        return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
    }();
    return size;
}

void* mapWritableBlock(std::size_t size) noexcept {
    // Thunks are mostly called from, and jump to, the program's own code. Where the
    // kernel would put the block, among the shared libraries, that code lies tens of
    // TiB away, and on some processors (AMD Zen 3 measured) such a far call or jump
    // costs about two nanoseconds more than a near one. So the block goes just below
    // the program's image where there is room; above it the heap grows.
    const std::uintptr_t program = programStart();
    for (std::size_t k = 1; k <= kPlacesBelowProgram; ++k) {
        const std::uintptr_t below = k * size + randomPageOffset();
        if (program <= below) {
            continue;
        }
        void* place = reinterpret_cast<void*>(program - below);
        void* block = mapReadWrite(place, size, MAP_FIXED_NOREPLACE);
        if (block == place) {
            return block;
        }
        // A kernel that does not know MAP_FIXED_NOREPLACE takes the place as a hint.
        unmapBlock(block, size);
    }
    return mapReadWrite(nullptr, size, 0);
}

bool sealExecutable(void* start, std::size_t size) noexcept {
    return ::mprotect(start, size, PROT_READ | PROT_EXEC) == 0;
}

void unmapBlock(void* block, std::size_t size) noexcept {
    if (block != nullptr) {
        ::munmap(block, size);
    }
}

}  // namespace vorad::platform
