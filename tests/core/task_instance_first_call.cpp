// SPDX-License-Identifier: MIT
// Started afresh (by exec) by the task-instance tests: twelve threads, released
// together, each make the process's first call for its task instance. Exits 0 when
// every thread got the handle that a later call gives, 1 otherwise.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "vorad/ksobject.h"

int main() {
    constexpr int kThreads = 12;
    std::atomic<int> waiting{0};
    std::atomic<bool> released{false};
    std::vector<std::uint16_t> handles(kThreads, 0);
    std::vector<std::thread> threads;
    for (std::uint16_t& handle : handles) {
        threads.emplace_back([&] {
            waiting.fetch_add(1);
            while (!released.load()) {
                std::this_thread::yield();
            }
            handle = KSGETCURRENTTASKINSTANCE();
        });
    }
    while (waiting.load() < kThreads) {
        std::this_thread::yield();
    }
    released.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::uint16_t later = KSGETCURRENTTASKINSTANCE();
    for (std::uint16_t handle : handles) {
        if (handle != later) {
            return 1;
        }
    }
    return 0;
}
