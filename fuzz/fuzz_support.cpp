#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "vorad/ksplatform.h"

namespace vorad::fuzz {
namespace {

struct HostState {
    bool failNext = false;
    std::size_t skipBeforeFailure = 0;
    std::size_t allocations = 0;
    std::size_t boxes = 0;
    std::unordered_set<void*> live;
};

HostState& host() {
    static HostState state;
    return state;
}

void* countingAllocate(std::size_t size) {
    HostState& h = host();
    if (h.failNext) {
        if (h.skipBeforeFailure == 0) {
            h.failNext = false;
            return nullptr;
        }
        --h.skipBeforeFailure;
    }
    void* block = std::malloc(size);
    if (block != nullptr) {
        ++h.allocations;
        h.live.insert(block);
    }
    return block;
}

void countingRelease(void* block) {
    host().live.erase(block);
    std::free(block);
}

void countingShow(const char* text, const char* caption, std::uint16_t style) {
    FUZZ_CHECK(std::strcmp(text, "Out of Memory") == 0);
    FUZZ_CHECK(std::strcmp(caption, "Brelix") == 0);
    FUZZ_CHECK(style == 0x2000);
    ++host().boxes;
}

}  // namespace

void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

void resetHost() {
    static const bool installed = [] {
        ksSetAllocator(countingAllocate, countingRelease);
        ksSetMessageHandler(countingShow);
        return true;
    }();
    (void)installed;
    HostState& h = host();
    h.failNext = false;
    h.skipBeforeFailure = 0;
    h.allocations = 0;
    h.boxes = 0;
    h.live.clear();
}

void failNextAllocation(std::size_t skip) {
    host().failNext = true;
    host().skipBeforeFailure = skip;
}

bool failurePending() {
    return host().failNext;
}

std::size_t allocations() {
    return host().allocations;
}

std::size_t liveBlocks() {
    return host().live.size();
}

std::size_t outOfMemoryBoxes() {
    return host().boxes;
}

std::string consumeText(FuzzedDataProvider& input, std::size_t maxLength) {
    std::string text = input.ConsumeRandomLengthString(maxLength);
    return text.substr(0, text.find('\0'));
}

}  // namespace vorad::fuzz
