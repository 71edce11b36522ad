// SPDX-License-Identifier: MIT
// The task instance stand-in: a 16-bit handle for the calling process.
#ifndef VORAD_SRC_PLATFORM_TASK_INSTANCE_H
#define VORAD_SRC_PLATFORM_TASK_INSTANCE_H

#include <cstdint>

namespace vorad::platform {

// The calling process's handle: never 0, the same on every call in one process,
// and in a forked child always different from its parent's.
std::uint16_t currentTaskInstance();

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_TASK_INSTANCE_H
