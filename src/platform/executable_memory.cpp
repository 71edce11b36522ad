// SPDX-License-Identifier: MIT
#include "platform/executable_memory.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/process_map.h"

namespace vorad::platform {
namespace {

// How many places just below the program are tried for a block before the kernel
// chooses one.
constexpr std::size_t kPlacesBelowProgram = 16;

// Each place lies a random distance, below this many bytes, further down, so that a
// thunk's address does not give away where the program was loaded; the block stays
// within reach of a near branch from the program.
constexpr std::uintptr_t kRandomSpan = std::uintptr_t{256} << 20;

// A memfd that can never be made executable as a program (Linux 6.3 and later), a
// flag older C library headers lack.
#ifdef MFD_NOEXEC_SEAL
constexpr unsigned kMemfdNoExecSeal = MFD_NOEXEC_SEAL;
#else
constexpr unsigned kMemfdNoExecSeal = 0x0008U;
#endif

bool pageAligned(std::uintptr_t value) noexcept {
    return value % pageSize() == 0;
}

// A random distance, a whole number of pages below kRandomSpan; 0 when no random
// bytes can be had.
std::uintptr_t randomPageOffset() noexcept {
    std::uintptr_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        return 0;
    }
    const std::uintptr_t pages = kRandomSpan / pageSize();
    return (random % pages) * pageSize();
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

// Maps `size` bytes of zero-filled read+write memory for a block; its code part is
// replaced or sealed afterwards. Thunks are mostly called from, and jump to, the
// program's own code. Where the kernel would put the block, among the shared
// libraries, that code lies tens of TiB away, and on some processors (AMD Zen 3
// measured) such a far call or jump costs about two nanoseconds more than a near one.
// So the block goes just below the program's image where there is room; above it the
// heap grows.
void* mapNearProgram(std::size_t size) noexcept {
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

// Whether `status` is that of a regular file with the given identity that holds at
// least `end` bytes.
bool isFileHolding(const struct stat& status, dev_t device, ino_t inode,
                   std::uintmax_t end) noexcept {
    return S_ISREG(status.st_mode) && status.st_dev == device && status.st_ino == inode &&
           static_cast<std::uintmax_t>(status.st_size) >= end;
}

// Opens the file that holds the loaded `code`, as the process map names it. The path
// is opened without blocking and without taking a controlling terminal, since
// whatever now lies there may be a FIFO or a device, and kept only if it is a regular
// file and the very one the process mapped (same device and inode) with the code
// within it. Returns the descriptor, or -1.
int openCodeFile(const void* code, std::size_t codeSize, off_t& offset) noexcept {
    MappedFile file;
    if (!findMappedFile(code, file) || !pageAligned(file.offset)) {
        return -1;
    }
    const int fd = ::open(file.path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) == 0 &&
        isFileHolding(status, file.device, file.inode, file.offset + codeSize)) {
        offset = static_cast<off_t>(file.offset);
        return fd;
    }
    ::close(fd);
    return -1;
}

bool writeAll(int fd, const void* bytes, std::size_t size) noexcept {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A memfd that holds a copy of the loaded `code` and is sealed against any change, so
// that mapping it read+execute gives exactly that code; -1 when none can be made. It
// is never executed as a program, so it is asked for without exec permission where
// the kernel knows that flag.
int sealedCodeCopy(const void* code, std::size_t codeSize) noexcept {
    constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
    int fd = ::memfd_create("vorad-thunks", kFlags | kMemfdNoExecSeal);
    if (fd < 0 && errno == EINVAL) {
        fd = ::memfd_create("vorad-thunks", kFlags);
    }
    if (fd < 0) {
        return -1;
    }
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    if (!writeAll(fd, code, codeSize) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where every block's code pages come from: the file the code was loaded from, or
// else a sealed memfd holding a copy of the loaded code. Found once and kept open
// until the library is unloaded, so that a later upgrade, deletion or hiding of the
// file changes nothing. Trivially destructible, so that it stays usable (as closed)
// for a table built by some later static destructor.
class CodeSource {
  public:
    void open(const void* loaded, std::size_t codeSize) noexcept {
        code = loaded;
        fd = openCodeFile(loaded, codeSize, offset);
        if (fd < 0) {
            offset = 0;
            fd = sealedCodeCopy(loaded, codeSize);
        }
        struct stat status;
        if (fd >= 0 && ::fstat(fd, &status) == 0) {
            device = status.st_dev;
            inode = status.st_ino;
        }
    }

    void close() noexcept {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Maps the code over the first `codeSize` bytes of `block`, read+execute. False
    // when there is no source, or its descriptor no longer is the file it was (a
    // program may close descriptors it did not open, and reuse their numbers).
    bool mapOver(void* block, const void* loaded, std::size_t codeSize) const noexcept {
        struct stat status;
        if (fd < 0 || loaded != code || ::fstat(fd, &status) != 0 ||
            !isFileHolding(status, device, inode, static_cast<std::uintmax_t>(offset) + codeSize)) {
            return false;
        }
        void* mapped =
            ::mmap(block, codeSize, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_FIXED, fd, offset);
        return mapped == block;
    }

  private:
    const void* code = nullptr;
    int fd = -1;
    off_t offset = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

CodeSource keptSource;

// Closes the kept source when the library is unloaded (or the program ends).
struct KeptSourceCloser {
    ~KeptSourceCloser() { keptSource.close(); }
} keptSourceCloser;

// Maps the process's source of `code` over the first `codeSize` bytes of `block`,
// read+execute; the copy is used only if it holds exactly the loaded bytes. The
// source is found on the first call, once, whichever thread makes it.
bool mapCodeFromSource(void* block, const void* code, std::size_t codeSize) noexcept {
    static const bool found = (keptSource.open(code, codeSize), true);
    return found && keptSource.mapOver(block, code, codeSize) &&
           std::memcmp(block, code, codeSize) == 0;
}

// Writes a copy of `code` into the first `codeSize` bytes of `block` and seals them
// read+execute. The only place where code is written.
bool writeAndSealCode(void* block, const void* code, std::size_t codeSize) noexcept {
    std::memcpy(block, code, codeSize);
    char* start = static_cast<char*>(block);
    __builtin___clear_cache(start, start + codeSize);
    return ::mprotect(block, codeSize, PROT_READ | PROT_EXEC) == 0;
}

using CodeMapper = bool (*)(void*, const void*, std::size_t) noexcept;

// Maps a block and puts its code in place with `mapCode`; null on failure, with
// nothing left mapped.
void* mapBlockWith(CodeMapper mapCode, const void* code, std::size_t codeSize,
                   std::size_t dataSize) noexcept {
    void* block = mapNearProgram(codeSize + dataSize);
    if (block != nullptr && !mapCode(block, code, codeSize)) {
        unmapBlock(block, codeSize + dataSize);
        return nullptr;
    }
    return block;
}

}  // namespace

std::size_t pageSize() noexcept {
    static const std::size_t size = [] {
        const long reported = ::sysconf(_SC_PAGESIZE);
        return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
    }();
    return size;
}

void* mapCodeCopy(const void* code, std::size_t codeSize, std::size_t dataSize) noexcept {
    if (code == nullptr || codeSize == 0 || !pageAligned(reinterpret_cast<std::uintptr_t>(code)) ||
        !pageAligned(codeSize) || !pageAligned(dataSize)) {
        return nullptr;
    }
    void* block = mapBlockWith(mapCodeFromSource, code, codeSize, dataSize);
    return block != nullptr ? block : mapBlockWith(writeAndSealCode, code, codeSize, dataSize);
}

void unmapBlock(void* block, std::size_t size) noexcept {
    if (block != nullptr) {
        ::munmap(block, size);
    }
}

}  // namespace vorad::platform
