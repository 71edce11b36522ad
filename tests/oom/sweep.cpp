#include "sweep.h"

#include <gtest/gtest.h>

namespace vorad::test::oom {

std::vector<ScenarioEntry>& scenarios() {
    static std::vector<ScenarioEntry> table;
    return table;
}

void expectOutOfMemoryBoxes(const RunOutcome& outcome, std::size_t times) {
    EXPECT_TRUE(outcome.boxes->onlyOutOfMemory(times))
        << "expected " << times << " out-of-memory box(es), saw " << outcome.boxes->count()
        << " (last: \"" << outcome.boxes->last().caption << ": " << outcome.boxes->last().text
        << "\")";
}

}  // namespace vorad::test::oom
