// SPDX-License-Identifier: MIT
#include "sweep.h"

#include <gtest/gtest.h>

#include <utility>

namespace vorad::test::oom {

// The table is a local static, built on the first call, so registrars in other source files can
// add to it during start-up in whatever order they run.
std::vector<ScenarioEntry>& scenarios() {
    static std::vector<ScenarioEntry> table;
    return table;
}

void addScenario(const char* family, const char* name,
                 std::function<std::unique_ptr<Scenario>()> make) {
    scenarios().push_back({family, name, std::move(make)});
}

void expectOutOfMemoryBoxes(const RunOutcome& outcome, std::size_t times) {
    EXPECT_TRUE(outcome.boxes->onlyOutOfMemory(times))
        << "expected " << times << " out-of-memory box(es), saw " << outcome.boxes->count()
        << " (last: \"" << outcome.boxes->last().caption << ": " << outcome.boxes->last().text
        << "\")";
}

void Scenario::checkExhausted(const RunOutcome& outcome) {
    // Passing the recorded count as the expected one accepts any number of boxes, leaving only
    // their kind to be judged.
    expectOutOfMemoryBoxes(outcome, outcome.boxes->count());
}

}  // namespace vorad::test::oom
