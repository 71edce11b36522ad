// SPDX-License-Identifier: MIT
#include "platform/task_instance.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace vorad::platform {
namespace {

// The cached handle and the process it belongs to, in one word so that they are
// read and replaced together: the pid in the high 32 bits, the handle in the low 16
// bits; 0 before any process has cached one. Every thread of a process that asks
// first races to install its handle, and all of them then take the one installed.
std::atomic<std::uint64_t> cached{0};

constexpr unsigned kPidShift = 32;

std::uint64_t pack(pid_t pid, std::uint16_t handle) {
    return (std::uint64_t{static_cast<std::uint32_t>(pid)} << kPidShift) | handle;
}

pid_t pidOf(std::uint64_t entry) {
    return static_cast<pid_t>(entry >> kPidShift);
}

std::uint16_t handleOf(std::uint64_t entry) {
    return static_cast<std::uint16_t>(entry);
}

// Folds the pid into 16 bits. Linux pids have at most 22 bits, so the high part
// is small and mixing it into the low part keeps nearby pids apart.
std::uint16_t foldPid(pid_t pid) {
    const auto bits = static_cast<std::uint32_t>(pid);
    return static_cast<std::uint16_t>((bits & 0xFFFFu) ^ (bits >> 16));
}

// The handle of process `pid`, given what the cache held: a value cached under
// another pid was inherited from the parent of a fork, and the child must not take
// that handle even when the two pids fold alike.
std::uint16_t deriveHandle(pid_t pid, std::uint64_t seen) {
    const std::uint16_t inherited = pidOf(seen) != pid ? handleOf(seen) : 0;
    std::uint16_t handle = foldPid(pid);
    while (handle == 0 || handle == inherited) {
        handle = static_cast<std::uint16_t>(handle + 1);
    }
    return handle;
}

std::uint16_t handleFor(pid_t pid) {
    std::uint64_t seen = cached.load(std::memory_order_acquire);
    while (pidOf(seen) != pid) {
        const std::uint64_t mine = pack(pid, deriveHandle(pid, seen));
        if (cached.compare_exchange_weak(seen, mine, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            return handleOf(mine);
        }
        // Another thread installed a value first: take it if it is this process's.
    }
    return handleOf(seen);
}

// Around fork: the parent fixes its own handle first, so that the child knows which
// value to avoid; the child then takes its own before any other thread can ask.
void beforeFork() {
    handleFor(getpid());
}

void inForkedChild() {
    handleFor(getpid());
}

// Registers the fork handlers once: at load, or at the first call if that comes from
// a static constructor that runs earlier.
bool registerForkHandlers() {
    static const bool registered = pthread_atfork(beforeFork, nullptr, inForkedChild) == 0;
    return registered;
}

const bool forkHandlersRegisteredAtLoad = registerForkHandlers();

}  // namespace

std::uint16_t currentTaskInstance() {
    static_cast<void>(forkHandlersRegisteredAtLoad);
    registerForkHandlers();
    return handleFor(getpid());
}

}  // namespace vorad::platform
