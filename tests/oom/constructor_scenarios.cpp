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

class StringTextConstructor : public FirstFailureScenario {
  public:
    ~StringTextConstructor() override { delete made; }
    void act() override { made = new KsString(kLongText); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(made, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->str(), outcome.hit ? "" : kLongText);
        EXPECT_EQ(made->len(), outcome.hit ? 0u : std::char_traits<char>::length(kLongText));
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
        *made = "works";
        EXPECT_STREQ(made->str(), "works");
    }

  private:
    KsString* made = nullptr;
};
VORAD_OOM_SCENARIO(StringTextConstructor, "constructors", "string from a text");

class ListConstructor : public FirstFailureScenario {
  public:
    ~ListConstructor() override { delete made; }
    void act() override { made = new KsListMgr(0, 8, 4); }
    void check(const RunOutcome& outcome) override {
        expectOutOfMemoryBoxes(outcome, 0);
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(made, nullptr);
            return;
        }
        ASSERT_NE(made, nullptr);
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
    KsListMgr* made = nullptr;
};
VORAD_OOM_SCENARIO(ListConstructor, "constructors", "list with an initial array");

class FileStreamName : public FirstFailureScenario {
  public:
    ~FileStreamName() override { delete made; }
    void act() override { made = new KsIOSFile(kLongText, KsIOStream::modeNone); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(made, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(made, nullptr);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
        KsString name("old");
        made->getFileName(name);
        EXPECT_STREQ(name.str(), outcome.hit ? "" : kLongText);
    }

  private:
    KsIOSFile* made = nullptr;
};
VORAD_OOM_SCENARIO(FileStreamName, "constructors", "file stream keeps its name");

class TokenStringCopy : public FirstFailureScenario {
  public:
    TokenStringCopy() { source.restoreString(); }
    ~TokenStringCopy() override { delete made; }
    void act() override { made = new KsBufferString(source); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(made, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(made, nullptr);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
        if (outcome.hit) {
            EXPECT_STREQ(made->str(), "") << "a copy without its text has no tokens";
            return;
        }
        EXPECT_STREQ(made->str(), "first field");
    }

  private:
    KsBufferString source{"first field,second field,third field", ','};
    KsBufferString* made = nullptr;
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
