#include "platform/executable_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorad::platform {

std::size_t pageSize() noexcept {
    static const std::size_t size = [] {
        const long reported = ::sysconf(_SC_PAGESIZE);
        return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
    }();
    return size;
}

void* mapWritableBlock(std::size_t size) noexcept {
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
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
