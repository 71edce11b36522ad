// SPDX-License-Identifier: MIT
// The message box stand-in.
#ifndef VORAD_SRC_PLATFORM_MESSAGE_BOX_H
#define VORAD_SRC_PLATFORM_MESSAGE_BOX_H

#include <cstdint>

namespace vorad::platform {

// Task-modal message box style with an OK button only.
constexpr std::uint16_t kTaskModal = 0x2000;

// Shows a message through the handler installed with ksSetMessageHandler; the
// answer has no effect.
void showMessageBox(const char* text, const char* caption, std::uint16_t style);

// The one message the library shows: a string could not grow.
void showOutOfMemory();

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_MESSAGE_BOX_H
