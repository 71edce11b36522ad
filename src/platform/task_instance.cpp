#include "platform/task_instance.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace vorad::platform {
namespace {

// The process the cached handle belongs to (0: none yet) and the handle. The handle
// is stored before the pid, so a reader that sees its own pid sees its handle.
std::atomic<pid_t> cachedPid{0};
std::atomic<std::uint16_t> cachedHandle{0};

// Folds the pid into 16 bits. Linux pids have at most 22 bits, so the high part
// is small and mixing it into the low part keeps nearby pids apart.
std::uint16_t foldPid(pid_t pid) {
    const auto bits = static_cast<std::uint32_t>(pid);
    return static_cast<std::uint16_t>((bits & 0xFFFFu) ^ (bits >> 16));
}

// Computes this process's handle. A forked child still holds its parent's cached
// handle, which it must not take even when the two pids fold alike.
std::uint16_t deriveHandle(pid_t pid) {
    const std::uint16_t inherited = cachedPid.load(std::memory_order_acquire) != 0
                                        ? cachedHandle.load(std::memory_order_relaxed)
                                        : 0;
    std::uint16_t handle = foldPid(pid);
    while (handle == 0 || handle == inherited) {
        handle = static_cast<std::uint16_t>(handle + 1);
    }
    cachedHandle.store(handle, std::memory_order_relaxed);
    cachedPid.store(pid, std::memory_order_release);
    return handle;
}

std::uint16_t handleFor(pid_t pid) {
    if (cachedPid.load(std::memory_order_acquire) == pid) {
        return cachedHandle.load(std::memory_order_relaxed);
    }
    return deriveHandle(pid);
}

// Around fork: the parent fixes its own handle first, so the child knows which
// value to avoid; the child then takes its own before any other thread can ask.
void beforeFork() {
    handleFor(getpid());
}

void inForkedChild() {
    deriveHandle(getpid());
}

const int forkHandlersRegistered = pthread_atfork(beforeFork, nullptr, inForkedChild);

}  // namespace

std::uint16_t currentTaskInstance() {
    static_cast<void>(forkHandlersRegistered);
    return handleFor(getpid());
}

}  // namespace vorad::platform
