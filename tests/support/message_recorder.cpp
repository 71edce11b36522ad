// SPDX-License-Identifier: MIT
#include "message_recorder.h"

#include <mutex>
#include <vector>

#include "vorad/ksplatform.h"

namespace vorad::test {
namespace {

// Collects the message boxes the library shows in one process-wide list that a mutex guards. A
// recorder's constructor empties the list and installs record() as the library's handler, its
// destructor uninstalls it, and the queries read the list under the same lock. The handler is a
// plain function with no recorder argument, so the state lives outside the class.
struct RecorderState {
    std::mutex lock;
    std::vector<RecordedMessage> shown;
};

RecorderState& state() {
    static RecorderState instance;
    return instance;
}

void record(const char* text, const char* caption, std::uint16_t style) {
    RecorderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A null pointer is stored as an empty string, since std::string cannot be built from one.
    s.shown.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", style});
}

}  // namespace

MessageRecorder::MessageRecorder() {
    clear();
    ksSetMessageHandler(record);
}

MessageRecorder::~MessageRecorder() {
    ksSetMessageHandler(nullptr);
}

std::size_t MessageRecorder::count() const {
    RecorderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.shown.size();
}

RecordedMessage MessageRecorder::last() const {
    RecorderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // The copy is made under the lock.
    return s.shown.empty() ? RecordedMessage{} : s.shown.back();
}

void MessageRecorder::clear() {
    RecorderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.shown.clear();
}

bool MessageRecorder::onlyOutOfMemory(std::size_t times) const {
    RecorderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.shown.size() != times) {
        return false;
    }
    for (const RecordedMessage& m : s.shown) {
        if (m.text != "Out of Memory" || m.caption != "Brelix" || m.style != 0x2000) {
            return false;
        }
    }
    return true;
}

}  // namespace vorad::test
