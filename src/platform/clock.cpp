// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <atomic>

#include "vorad/ksplatform.h"

namespace vorad::platform {
namespace {

using ClockFn = std::time_t (*)();

// Null means the C library's time().
std::atomic<ClockFn> installedClock{nullptr};

}  // namespace

std::time_t currentTime() {
    ClockFn clock = installedClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : std::time(nullptr);
}

}  // namespace vorad::platform

void ksSetClock(std::time_t (*now)()) {
    vorad::platform::installedClock.store(now, std::memory_order_release);
}
