// SPDX-License-Identifier: MIT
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

// How the n-th run of a scenario refuses allocations.
enum class Mode { onlyTheNth, fromTheNthOn };

const char* modeName(Mode mode) {
    return mode == Mode::onlyTheNth ? "only the n-th fails" : "from the n-th on all fail";
}

struct SweepCounts {
    std::size_t runs = 0;
    std::size_t injected = 0;  // runs with at least one refused allocation
    std::size_t refused = 0;   // allocations refused over all runs

    SweepCounts& operator+=(const SweepCounts& other) {
        runs += other.runs;
        injected += other.injected;
        refused += other.refused;
        return *this;
    }
};

// Failures and other results recorded so far in the running test.
int recordedResults() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Runs the scenario once with allocation n (and in exhaustion every later one)
// refused; adds the run to `counts` and returns whether anything was refused.
bool runOnce(const ScenarioEntry& entry, Mode mode, std::size_t n, SweepCounts& counts) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    RunOutcome outcome;
    {
        auto scenario = entry.make();
        recorder.clear();
        scenario->attach(recorder);
        if (mode == Mode::onlyTheNth) {
            injector.failNth(n);
        } else {
            injector.failFrom(n);
        }
        scenario->act();
        const std::size_t refused = injector.failures();
        outcome.hit = refused != 0;
        outcome.failedAllocation = outcome.hit ? n : 0;
        outcome.exhausted = outcome.hit && mode == Mode::fromTheNthOn;
        outcome.boxes = &recorder;
        injector.failNth(0);
        injector.failFrom(0);
        if (outcome.exhausted) {
            scenario->checkExhausted(outcome);
        } else {
            scenario->check(outcome);
        }
        counts.refused += refused;
    }
    EXPECT_EQ(injector.liveBlocks(), 0u) << "blocks leaked";
    ++counts.runs;
    counts.injected += outcome.hit ? 1 : 0;
    return outcome.hit;
}

// Runs one scenario with n = 1, 2, ... until a run refuses nothing.
SweepCounts sweep(const ScenarioEntry& entry, Mode mode) {
    SweepCounts counts;
    const int resultsBefore = recordedResults();
    for (std::size_t n = 1; n <= kMaxRunsPerScenario; ++n) {
        SCOPED_TRACE(std::string(modeName(mode)) + ", n = " + std::to_string(n));
        if (!runOnce(entry, mode, n, counts)) {
            return counts;
        }
        if (recordedResults() != resultsBefore) {
            return counts;  // one broken run says enough; the rest would repeat it
        }
    }
    ADD_FAILURE() << "no run completed without an injected failure";
    return counts;
}

void sweepEveryScenario(Mode mode) {
    const auto& table = vorad::test::oom::scenarios();
    ASSERT_FALSE(table.empty());
    std::map<std::string, SweepCounts> byFamily;
    SweepCounts total;
    for (const ScenarioEntry& entry : table) {
        SCOPED_TRACE(entry.family + ": " + entry.name);
        const SweepCounts counts = sweep(entry, mode);
        EXPECT_GT(counts.injected, 0u) << "the scenario allocates nothing";
        byFamily[entry.family] += counts;
        total += counts;
    }
    const std::string tag = std::string("[ sweep    ] ") + modeName(mode) + ": ";
    for (const auto& [family, counts] : byFamily) {
        std::cout << tag << family << ": " << counts.injected << " runs with failures, "
                  << counts.refused << " allocations refused\n";
    }
    std::cout << tag << table.size() << " scenarios, " << total.runs << " runs, " << total.injected
              << " with failures, " << total.refused << " allocations refused\n";
    ::testing::Test::RecordProperty("scenarios", static_cast<int>(table.size()));
    ::testing::Test::RecordProperty("runs_with_failures", static_cast<int>(total.injected));
    ::testing::Test::RecordProperty("refused_allocations", static_cast<int>(total.refused));
}

TEST(AllocationFailureSweep, EveryScenarioSurvivesEachFailedAllocation) {
    sweepEveryScenario(Mode::onlyTheNth);
}

TEST(AllocationFailureSweep, EveryScenarioSurvivesExhaustionFromEachAllocationOn) {
    sweepEveryScenario(Mode::fromTheNthOn);
}

}  // namespace
