// SPDX-License-Identifier: MIT
// Allocation-failure injection for tests: installs itself as the library's
// allocator, counts allocations, fails chosen ones and tracks the blocks it handed
// out that are still live.
#ifndef VORAD_TESTS_SUPPORT_ALLOC_FAILURE_H
#define VORAD_TESTS_SUPPORT_ALLOC_FAILURE_H

#include <cstddef>

namespace vorad::test {

// While one of these lives, every library allocation goes through it. Only one may
// be active at a time. Blocks it hands out come from malloc, so blocks allocated
// before or after it was installed are released correctly either way.
class AllocationFailureInjector {
  public:
    // failAt: the 1-based number of the allocation to fail (0: fail none).
    explicit AllocationFailureInjector(std::size_t failAt = 0);
    ~AllocationFailureInjector();
    AllocationFailureInjector(const AllocationFailureInjector&) = delete;
    AllocationFailureInjector& operator=(const AllocationFailureInjector&) = delete;

    // Fail the n-th allocation counted from now (1 = the next one); 0 fails none.
    void failNth(std::size_t n);
    // Fail the n-th allocation counted from now and every one after it (exhaustion);
    // 0 fails none.
    void failFrom(std::size_t n);
    // Fail every allocation from now on (true) or none (false).
    void failAll(bool on);

    // Allocations asked for since construction, including failed ones.
    std::size_t allocations() const;
    // Allocations this injector refused.
    std::size_t failures() const;
    // True while a failure asked for with failNth has not happened yet.
    bool failurePending() const;
    // Blocks handed out by this injector and not yet released.
    std::size_t liveBlocks() const;
    // True when the `count` bytes from `first` lie inside one block this injector
    // handed out and that is still live.
    bool insideLiveBlock(const void* first, std::size_t count) const;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_ALLOC_FAILURE_H
