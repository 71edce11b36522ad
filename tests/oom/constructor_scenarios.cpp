// SPDX-License-Identifier: MIT
// Sweep scenarios for the allocations that constructors make: a string's text, a
// list's array, a file stream's name, a token string's copy; and the file name a
// record file hands out. The object of a failed new-expression is null; an object
// whose own block could not be had is empty (after one out-of-memory box where
// strings are concerned) and works once memory is back.
#include <gtest/gtest.h>

#include <string>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

constexpr const char* kLongText = "a text too long for the first sixteen-byte block";

// A scenario whose results depend only on the first refused allocation, so that
// exhaustion from there on is judged like that one failure.
class FirstFailureScenario : public Scenario {
  public:
    void checkExhausted(const RunOutcome& outcome) override { check(outcome); }
};

// A scenario whose act() makes `made` with a new-expression, the object's own block
// being the first allocation: when that is refused there is no object and no box;
// otherwise there is an object, and checkMade() judges it.
template <typename T>
class NewObjectScenario : public FirstFailureScenario {
  public:
    ~NewObjectScenario() override { delete made; }
    void check(const RunOutcome& outcome) final {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(made, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(made, nullptr);
        expectOutOfMemoryBoxes(outcome, boxesWhenMade(outcome));
        checkMade(outcome);
    }

  protected:
    // The out-of-memory boxes of a run that made the object: one when a later
    // allocation was refused.
    virtual std::size_t boxesWhenMade(const RunOutcome& outcome) const {
        return outcome.hit ? 1 : 0;
    }
    virtual void checkMade(const RunOutcome& outcome) = 0;

    T* made = nullptr;
};

class StringTextConstructor : public NewObjectScenario<KsString> {
  public:
    void act() override { made = new KsString(kLongText); }
    void checkMade(const RunOutcome& outcome) override {
        EXPECT_STREQ(made->str(), outcome.hit ? "" : kLongText);
        EXPECT_EQ(made->len(), outcome.hit ? 0u : std::char_traits<char>::length(kLongText));
        *made = "works";
        EXPECT_STREQ(made->str(), "works");
    }
};
VORAD_OOM_SCENARIO(StringTextConstructor, "constructors", "string from a text");

class ListConstructor : public NewObjectScenario<KsListMgr> {
  public:
    void act() override { made = new KsListMgr(0, 8, 4); }
    std::size_t boxesWhenMade(const RunOutcome&) const override { return 0; }
    void checkMade(const RunOutcome&) override {
        EXPECT_EQ(made->count(), 0);
        // Without its array the list starts with no room; the first add grows it.
        for (KsObject& entry : entries) {
            made->add(entry);
        }
        EXPECT_EQ(made->count(), 9);
        EXPECT_EQ(made->getItem(8), &entries[8]);
    }

  private:
    KsObject entries[9];
};
VORAD_OOM_SCENARIO(ListConstructor, "constructors", "list with an initial array");

class FileStreamName : public NewObjectScenario<KsIOSFile> {
  public:
    void act() override { made = new KsIOSFile(kLongText, KsIOStream::modeNone); }
    void checkMade(const RunOutcome& outcome) override {
        KsString name("old");
        made->getFileName(name);
        EXPECT_STREQ(name.str(), outcome.hit ? "" : kLongText);
    }
};
VORAD_OOM_SCENARIO(FileStreamName, "constructors", "file stream keeps its name");

class TokenStringCopy : public NewObjectScenario<KsBufferString> {
  public:
    TokenStringCopy() { source.restoreString(); }
    void act() override { made = new KsBufferString(source); }
    void checkMade(const RunOutcome& outcome) override {
        if (outcome.hit) {
            EXPECT_STREQ(made->str(), "") << "a copy without its text has no tokens";
            return;
        }
        EXPECT_STREQ(made->str(), "first field");
    }

  private:
    KsBufferString source{"first field,second field,third field", ','};
};
VORAD_OOM_SCENARIO(TokenStringCopy, "constructors", "copy of a token string");

// The name lands in the caller's string: when that cannot grow it keeps its text.
class RecordFileName : public FirstFailureScenario {
  public:
    void act() override { records.getFileName(name); }
    void check(const RunOutcome& outcome) override {
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
        EXPECT_STREQ(name.str(), outcome.hit ? "kept" : kLongText);
    }

  private:
    KsFileMgr records{new KsIOSFile(kLongText, KsIOStream::modeNone)};
    KsString name{"kept"};
};
VORAD_OOM_SCENARIO(RecordFileName, "streams", "record file name of its stream");

}  // namespace
