// SPDX-License-Identifier: MIT
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

#include "vorad/ksplatform.h"

namespace vorad::platform {
namespace {

using MessageHandler = void (*)(const char*, const char*, std::uint16_t);

// Null selects writeToStderr. The choice is made on each call, so passing null to
// ksSetMessageHandler brings the stderr output back.
std::atomic<MessageHandler> installedHandler{nullptr};

void writeToStderr(const char* text, const char* caption, std::uint16_t /*style*/) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

void showMessageBox(const char* text, const char* caption, std::uint16_t style) {
    // Loaded once into a local, so the null test and the call use the same pointer even when
    // another thread swaps the handler in between.
    MessageHandler handler = installedHandler.load(std::memory_order_acquire);
    (handler != nullptr ? handler : writeToStderr)(text, caption, style);
}

void showOutOfMemory() {
    showMessageBox("Out of Memory", "Brelix", kTaskModal);
}

}  // namespace vorad::platform

void ksSetMessageHandler(void (*show)(const char* text, const char* caption, std::uint16_t style)) {
    vorad::platform::installedHandler.store(show, std::memory_order_release);
}
