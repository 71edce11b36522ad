// SPDX-License-Identifier: MIT
// Records the message boxes the library shows, instead of writing them to stderr.
#ifndef VORAD_TESTS_SUPPORT_MESSAGE_RECORDER_H
#define VORAD_TESTS_SUPPORT_MESSAGE_RECORDER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorad::test {

struct RecordedMessage {
    std::string text;
    std::string caption;
    std::uint16_t style = 0;
};

// While one of these lives, message boxes are recorded here. One at a time.
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Number of boxes shown since construction (or the last clear()).
    std::size_t count() const;
    // The last box shown; empty fields when none was.
    RecordedMessage last() const;
    void clear();
    // True when exactly the out-of-memory box was shown `times` times.
    bool onlyOutOfMemory(std::size_t times) const;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_MESSAGE_RECORDER_H
