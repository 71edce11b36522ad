// SPDX-License-Identifier: MIT
#include "core/library_frame.h"

#include <atomic>
#include <cstdint>

#include "vorad/ksobject.h"

namespace {

std::atomic<bool> startupComplete{false};
std::atomic<bool> unloadDone{false};

// The exit hook: runs first at unload; the exit kind is not looked at.
std::int16_t exitHook(std::int16_t /*exitKind*/) {
    return 1;
}

// The initialisation routine: the library keeps none of its arguments.
std::int16_t initialisationRoutine() {
    return 1;
}

// Runs at load, after the C++ runtime and the library's static data are ready. The
// library's other static data is constant-initialised, and this file is linked last,
// so nothing of the library is constructed after the table. A client's own static
// constructor may run before this one (always so in a static link); the table is then
// built on its first use instead.
__attribute__((constructor)) void loadLibrary() {
    vorad::detail::buildGlobalCallBackTable();
    startupComplete.store(true, std::memory_order_release);
    initialisationRoutine();
}

// The unload work, run once whichever of WEP and the ELF fini comes first.
std::int16_t unloadLibrary(std::int16_t exitKind) {
    if (!startupComplete.load(std::memory_order_acquire)) {
        return 1;
    }
    if (unloadDone.exchange(true, std::memory_order_acq_rel)) {
        return 1;
    }
    std::int16_t result = exitHook(exitKind);
    vorad::detail::destroyGlobalCallBackTable();
    return result;
}

__attribute__((destructor)) void unloadAtFini() {
    unloadLibrary(0);
}

}  // namespace

namespace vorad::detail {

// The table refers to this, so a static link that uses the table also links this
// file, and with it the load and unload work.
bool unloadHasBegun() noexcept {
    return unloadDone.load(std::memory_order_acquire);
}

}  // namespace vorad::detail

extern "C" std::int16_t WEP(std::int16_t exitKind) {
    unloadLibrary(exitKind);
    return 1;
}
