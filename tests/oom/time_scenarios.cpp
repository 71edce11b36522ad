// SPDX-License-Identifier: MIT
// Sweep scenario for time formatting: the text is assigned to the caller's string,
// which keeps its text when it cannot grow.
#include <gtest/gtest.h>

#include <string>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S, day %j of the year";

class FormatIntoAString : public Scenario {
  public:
    FormatIntoAString() {
        KsString reference;
        moment.format(reference, kPattern);
        expected = reference.str();
    }
    void act() override { moment.format(target, kPattern); }
    void check(const RunOutcome& outcome) override {
        EXPECT_GT(expected.size(), 16u) << "the text needs a larger block";
        EXPECT_EQ(std::string(target.str(), target.len()), outcome.hit ? "previous" : expected);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsTime moment;
    std::string expected;
    KsString target{"previous"};
};
VORAD_OOM_SCENARIO(FormatIntoAString, "time", "format a time into a string");

}  // namespace
