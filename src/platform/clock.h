// SPDX-License-Identifier: MIT
// The clock stand-in: the current calendar time, from the hook installed with
// ksSetClock or from the C library.
#ifndef VORAD_SRC_PLATFORM_CLOCK_H
#define VORAD_SRC_PLATFORM_CLOCK_H

#include <ctime>

namespace vorad::platform {

// Seconds since 1970-01-01 00:00:00 UTC, as the installed clock reports them.
std::time_t currentTime();

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_CLOCK_H
