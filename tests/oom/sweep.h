// SPDX-License-Identifier: MIT
// The allocation-failure sweep: every scenario is run again and again with the
// n-th allocation failing, n = 1, 2, ..., until a run completes without any
// failure injected, and then again with every allocation from the n-th on failing
// (exhaustion). Each run must end without a crash, without a leaked block and with
// the outcome the scenario's own checker expects.
#ifndef VORAD_TESTS_OOM_SWEEP_H
#define VORAD_TESTS_OOM_SWEEP_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message_recorder.h"

namespace vorad::test::oom {

// What a run of a scenario saw while its operations ran.
struct RunOutcome {
    // True when the armed allocation was asked for and refused.
    bool hit = false;
    // The position of the (first) refused allocation among those the operations made.
    std::size_t failedAllocation = 0;
    // True when every allocation from failedAllocation on was refused.
    bool exhausted = false;
    // The message boxes shown while the operations ran.
    const MessageRecorder* boxes = nullptr;
};

// One scenario. The constructor builds the objects the operations work on (its
// allocations never fail); act() runs the operations with one allocation armed to
// fail, or all of them from one on; check() (after a single failure) or
// checkExhausted() (after exhaustion) judges the objects afterwards, with no
// allocation failing; the destructor releases everything, after which no block may
// be left.
class Scenario {
  public:
    virtual ~Scenario() = default;
    virtual void act() = 0;
    virtual void check(const RunOutcome& outcome) = 0;
    // After exhaustion the results depend on every allocation the operations made;
    // by default only the boxes are judged: none but the out-of-memory box.
    virtual void checkExhausted(const RunOutcome& outcome);

    // Called by the sweep before act(): where the boxes of this run are recorded.
    void attach(const MessageRecorder& recorder) { boxes = &recorder; }

  protected:
    // Boxes shown so far in this run, for scenarios that judge each phase.
    std::size_t boxesShown() const { return boxes != nullptr ? boxes->count() : 0; }

  private:
    const MessageRecorder* boxes = nullptr;
};

struct ScenarioEntry {
    std::string family;
    std::string name;
    std::function<std::unique_ptr<Scenario>()> make;
};

// The table of scenarios, filled at start-up by the registrars below.
std::vector<ScenarioEntry>& scenarios();

// Adds a scenario made by `make` to the table.
void addScenario(const char* family, const char* name,
                 std::function<std::unique_ptr<Scenario>()> make);

// Adds a scenario of type T (default-constructible) to the table.
template <typename T>
struct Registrar {
    Registrar(const char* family, const char* name) {
        addScenario(family, name, [] { return std::make_unique<T>(); });
    }
};

// Checks that exactly `times` out-of-memory boxes, and no other box, were shown.
void expectOutOfMemoryBoxes(const RunOutcome& outcome, std::size_t times);

}  // namespace vorad::test::oom

#define VORAD_OOM_CONCAT2(a, b) a##b
#define VORAD_OOM_CONCAT(a, b) VORAD_OOM_CONCAT2(a, b)
// Registers scenario class `type` under a family and a readable name.
#define VORAD_OOM_SCENARIO(type, family, name)                                         \
    const ::vorad::test::oom::Registrar<type> VORAD_OOM_CONCAT(registrar_, __LINE__) { \
        family, name                                                                   \
    }

#endif  // VORAD_TESTS_OOM_SWEEP_H
