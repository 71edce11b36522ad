// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "alloc_failure.h"
#include "message_recorder.h"

namespace vorad::fuzz {
namespace {

// The host stand-ins of the test suites, made anew for every input.
struct Host {
    test::AllocationFailureInjector injector;
    test::MessageRecorder messages;
};

std::optional<Host>& host() {
    // Empty until resetHost() fills it. The functions below dereference it unchecked, so
    // resetHost() has to run before them.
    static std::optional<Host> current;
    return current;
}

}  // namespace

void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

void resetHost() {
    host().reset();  // the previous host uninstalls itself first
    host().emplace();
}

void failNextAllocation(std::size_t skip) {
    // `skip` counts from zero and failNth() from one: skip 0 refuses the 1st coming request, skip
    // 2 the 3rd.
    host()->injector.failNth(skip + 1);
}

bool failurePending() {
    return host()->injector.failurePending();
}

std::size_t allocations() {
    // The injector counts refused requests too, so 5 requests with 1 refused give 4.
    return host()->injector.allocations() - host()->injector.failures();
}

std::size_t liveBlocks() {
    return host()->injector.liveBlocks();
}

std::size_t outOfMemoryBoxes() {
    const std::size_t shown = host()->messages.count();
    FUZZ_CHECK(host()->messages.onlyOutOfMemory(shown));
    return shown;
}

std::string consumeText(FuzzedDataProvider& input, std::size_t maxLength) {
    std::string text = input.ConsumeRandomLengthString(maxLength);
    // Without a NUL, find() gives npos and substr() keeps the whole text; "ab\0cd" becomes "ab".
    return text.substr(0, text.find('\0'));
}

}  // namespace vorad::fuzz
