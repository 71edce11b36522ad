// SPDX-License-Identifier: MIT
// Sweep scenarios for the token string and the resource string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

std::vector<std::string> tokensOf(KsBufferString& text) {
    std::vector<std::string> tokens{text.str()};
    while (text.nextToken() == 1) {
        tokens.push_back(text.str());
    }
    return tokens;
}

const std::vector<std::string> kFields{"ab", "c", "", "d"};

// A token string made with a new-expression: the object, then its copy of the text,
// which leaves no tokens (and one box) when it cannot be made.
class NewTokenString : public Scenario {
  public:
    ~NewTokenString() override { delete text; }
    void act() override { text = new KsBufferString("ab,c,,d", ','); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(text, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(text, nullptr);
        if (outcome.hit) {
            EXPECT_STREQ(text->str(), "");
            EXPECT_EQ(text->len(), 0);
            EXPECT_EQ(text->nextToken(), 0);
        } else {
            EXPECT_EQ(tokensOf(*text), kFields);
        }
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBufferString* text = nullptr;
};
VORAD_OOM_SCENARIO(NewTokenString, "strings", "new-expression of a token string");

// Each eliminateEscapeChars() is one copy; a refused copy leaves that token as it
// was and shows nothing. The stored text keeps every "@" either way.
class TokenEscapes : public Scenario {
  public:
    void act() override {
        text.eliminateEscapeChars();
        first = text.str();
        text.nextToken();
        text.eliminateEscapeChars();
        second = text.str();
    }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(first, outcome.failedAllocation == 1 ? "a@" : "a");
        EXPECT_EQ(second, outcome.failedAllocation == 2 ? "b@@c" : "bc");
        text.restoreString();
        EXPECT_STREQ(text.str(), "a@,b@@c");
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    KsBufferString text{"a@,b@@c", ','};
    std::string first;
    std::string second;
};
VORAD_OOM_SCENARIO(TokenEscapes, "strings", "token escapes");

// Assigning a longer text: on failure (box) the object is left exactly as it was,
// current token and walk included.
class TokenStringAssignment : public Scenario {
  public:
    TokenStringAssignment() { text.nextToken(); }
    void act() override { text = "a longer text, with, three fields"; }
    void check(const RunOutcome& outcome) override {
        if (outcome.hit) {
            EXPECT_STREQ(text.str(), "y");
            EXPECT_EQ(text.nextToken(), 1);
            EXPECT_STREQ(text.str(), "z");
            EXPECT_EQ(text.nextToken(), 0);
        } else {
            EXPECT_EQ(tokensOf(text),
                      (std::vector<std::string>{"a longer text", " with", " three fields"}));
        }
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBufferString text{"x,y,z", ','};
};
VORAD_OOM_SCENARIO(TokenStringAssignment, "strings", "token string assignment");

class TokenStringCopyAssignment : public Scenario {
  public:
    void act() override { target = source; }
    void check(const RunOutcome& outcome) override {
        // A copy takes the source's stored text up to its first cut: its first field.
        EXPECT_EQ(tokensOf(target), outcome.hit
                                        ? (std::vector<std::string>{"x", "y"})
                                        : (std::vector<std::string>{"the first field of it"}));
        EXPECT_STREQ(source.str(), "the first field of it");
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBufferString source{"the first field of it;second", ';'};
    KsBufferString target{"x,y", ','};
};
VORAD_OOM_SCENARIO(TokenStringCopyAssignment, "strings", "token string copy assignment");

constexpr std::uint16_t kResourceId = 4711;
const std::string kResourceText = "a resource text longer than one block";

// Loading a resource string stores the text in the string: when that fails (box)
// the string stays empty and is not loaded again.
class ResourceLoad : public Scenario {
  public:
    ResourceLoad() {
        EXPECT_EQ(
            ksRegisterStringTable(KSGETCURRENTTASKINSTANCE(), kResourceId, kResourceText.c_str()),
            1);
    }
    ~ResourceLoad() override {
        ksRegisterStringTable(KSGETCURRENTTASKINSTANCE(), kResourceId, nullptr);
    }
    void act() override { loaded = resource.str(); }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(loaded, outcome.hit ? "" : kResourceText);
        EXPECT_EQ(resource.len(), loaded.size());
        EXPECT_EQ(std::string(resource.str()), loaded) << "the load is tried once only";
        KsString copy(resource);
        EXPECT_EQ(std::string(copy.str()), loaded);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsNlsStr resource{kResourceId, KSGETCURRENTTASKINSTANCE()};
    std::string loaded;
};
VORAD_OOM_SCENARIO(ResourceLoad, "strings", "resource string load");

}  // namespace
