// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: the invariant check that stops a run, and the
// test suites' host stand-ins (allocator and message box), which count what the
// library asks for and can refuse an allocation.
#ifndef VORAD_FUZZ_FUZZ_SUPPORT_H
#define VORAD_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

namespace vorad::fuzz {

// Reports a broken invariant and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::vorad::fuzz::fail(#condition, __FILE__, __LINE__))

// Installs a fresh counting allocator and message recorder. Call at the start of
// every input.
void resetHost();
// Makes an allocation the library asks for fail: the next one, or the one after
// `skip` more.
void failNextAllocation(std::size_t skip = 0);
// True while a requested failure has not yet been used.
bool failurePending();
// Allocations handed out since resetHost() (refused ones not counted).
std::size_t allocations();
// Blocks handed out and not yet released.
std::size_t liveBlocks();
// Out-of-memory boxes shown since resetHost(); any other box aborts.
std::size_t outOfMemoryBoxes();

// A text without NULs of at most `maxLength` bytes taken from the input.
std::string consumeText(FuzzedDataProvider& input, std::size_t maxLength);

// Runs one input through a Session (built on the input, then run()) with a fresh
// host, and checks that no block the library allocated outlives it.
template <typename Session>
int runSession(const std::uint8_t* data, std::size_t size) {
    resetHost();
    {
        FuzzedDataProvider input(data, size);
        Session session(input);
        session.run();
    }
    FUZZ_CHECK(liveBlocks() == 0);
    outOfMemoryBoxes();  // checks that no other box was shown
    return 0;
}

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_FUZZ_SUPPORT_H
