#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "sweep.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::ScenarioEntry;

// No scenario makes anywhere near this many allocations; reaching it means the
// sweep never saw a run without a failure.
constexpr std::size_t kMaxRunsPerScenario = 20000;

struct SweepCounts {
    std::size_t runs = 0;
    std::size_t injected = 0;
};

// Failures and other results recorded so far in the running test.
int recordedResults() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Runs one scenario with the n-th allocation failing until a run injects nothing.
SweepCounts sweep(const ScenarioEntry& entry) {
    SweepCounts counts;
    const int resultsBefore = recordedResults();
    for (std::size_t n = 1; n <= kMaxRunsPerScenario; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        MessageRecorder recorder;
        AllocationFailureInjector injector;
        RunOutcome outcome;
        {
            auto scenario = entry.make();
            recorder.clear();
            scenario->attach(recorder);
            injector.failNth(n);
            scenario->act();
            outcome.hit = injector.failures() != 0;
            outcome.failedAllocation = outcome.hit ? n : 0;
            outcome.boxes = &recorder;
            injector.failNth(0);
            scenario->check(outcome);
        }
        EXPECT_EQ(injector.liveBlocks(), 0u) << "blocks leaked";
        ++counts.runs;
        if (!outcome.hit) {
            return counts;
        }
        ++counts.injected;
        if (recordedResults() != resultsBefore) {
            return counts;  // one broken run says enough; the rest would repeat it
        }
    }
    ADD_FAILURE() << "no run completed without an injected failure";
    return counts;
}

TEST(AllocationFailureSweep, EveryScenarioSurvivesEachFailedAllocation) {
    const auto& table = vorad::test::oom::scenarios();
    ASSERT_FALSE(table.empty());
    std::map<std::string, SweepCounts> byFamily;
    SweepCounts total;
    for (const ScenarioEntry& entry : table) {
        SCOPED_TRACE(entry.family + ": " + entry.name);
        const SweepCounts counts = sweep(entry);
        EXPECT_GT(counts.injected, 0u) << "the scenario allocates nothing";
        byFamily[entry.family].runs += counts.runs;
        byFamily[entry.family].injected += counts.injected;
        total.runs += counts.runs;
        total.injected += counts.injected;
    }
    for (const auto& [family, counts] : byFamily) {
        std::cout << "[ sweep    ] " << family << ": " << counts.injected << " injected failures\n";
    }
    std::cout << "[ sweep    ] " << table.size() << " scenarios, " << total.injected
              << " injected failures, " << total.runs << " runs\n";
    RecordProperty("scenarios", static_cast<int>(table.size()));
    RecordProperty("injected_failures", static_cast<int>(total.injected));
}

}  // namespace
