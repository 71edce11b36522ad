// SPDX-License-Identifier: MIT
#include "alloc_failure.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "vorad/ksplatform.h"

namespace vorad::test {
namespace {

// Counts the library's allocation requests and refuses those that the settings in one process-wide
// state select. The injector object has no data of its own: its constructor resets that state and
// then installs the two functions below, and its methods only read or change it. Blocks handed out
// stay in a map until they are released, which answers the questions about live blocks. Each
// access to the state holds its lock, so requests from several threads are counted one at a time.
struct InjectorState {
    std::mutex lock;
    std::size_t allocations = 0;
    std::size_t failures = 0;
    std::size_t failAt = 0;    // absolute allocation number to fail; 0 = none
    std::size_t failFrom = 0;  // absolute number from which all fail; 0 = none
    bool failEverything = false;
    std::unordered_map<void*, std::size_t> live;  // block -> size
};

InjectorState& state() {
    static InjectorState instance;
    return instance;
}

void* injectingAllocate(std::size_t size) {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.allocations;
    // The count is already at least 1 here, so a `failAt` of 0 can never match; `failFrom` needs
    // its own zero test because every count is >= 0.
    if (s.failEverything || s.allocations == s.failAt ||
        (s.failFrom != 0 && s.allocations >= s.failFrom)) {
        ++s.failures;
        return nullptr;
    }
    void* block = std::malloc(size);
    // A genuine malloc failure is passed on but is not counted in `failures`.
    if (block != nullptr) {
        s.live.emplace(block, size);
    }
    return block;
}

void injectingRelease(void* block) {
    InjectorState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Erased before the free: once freed, the address could be handed to another thread, and a
        // late erase would remove that new block's entry.
        s.live.erase(block);
    }
    std::free(block);
}

}  // namespace

AllocationFailureInjector::AllocationFailureInjector(std::size_t failAt) {
    InjectorState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.allocations = 0;
        s.failures = 0;
        s.failAt = failAt;
        s.failFrom = 0;
        s.failEverything = false;
        // Only forgets blocks of an earlier injector; it does not free them.
        s.live.clear();
    }
    ksSetAllocator(injectingAllocate, injectingRelease);
}

AllocationFailureInjector::~AllocationFailureInjector() {
    ksSetAllocator(nullptr, nullptr);
}

void AllocationFailureInjector::failNth(std::size_t n) {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Turned into an absolute number: after 5 requests, n = 2 makes request 7 fail. A new call
    // replaces a failure still pending.
    s.failAt = n == 0 ? 0 : s.allocations + n;
}

void AllocationFailureInjector::failFrom(std::size_t n) {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failFrom = n == 0 ? 0 : s.allocations + n;
}

void AllocationFailureInjector::failAll(bool on) {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Turning this off leaves `failAt` and `failFrom` in force.
    s.failEverything = on;
}

std::size_t AllocationFailureInjector::allocations() const {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.allocations;
}

std::size_t AllocationFailureInjector::failures() const {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.failures;
}

bool AllocationFailureInjector::failurePending() const {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.failAt > s.allocations;
}

std::size_t AllocationFailureInjector::liveBlocks() const {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.live.size();
}

bool AllocationFailureInjector::insideLiveBlock(const void* first, std::size_t count) const {
    InjectorState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Compared as addresses: the bytes may lie in no block at all.
    const auto begin = reinterpret_cast<std::uintptr_t>(first);
    for (const auto& [block, size] : s.live) {
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        // Subtracting instead of adding keeps the sums from wrapping. For a 16-byte block and a
        // start at offset 10, a count of 6 fits and 7 does not.
        if (start <= begin && begin - start <= size && count <= size - (begin - start)) {
            return true;
        }
    }
    return false;
}

}  // namespace vorad::test
