// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;

// Every token of a walk from the current one: str() now, then after each
// nextToken() that returns 1; once it returns 0 the token is the empty text. Stops
// after `limit` tokens so a fault cannot hang the test.
std::vector<std::string> walk(KsBufferString& bs, std::size_t limit = 100) {
    std::vector<std::string> tokens;
    for (;;) {
        // Checked for each token of a walk, so a test that calls walk() also tests that len() and
        // str() agree.
        EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        // The current token is taken before the first step. A walk over empty text therefore gives
        // one empty entry, and a walk begun after a nextToken() gives just the remaining fields.
        tokens.emplace_back(bs.str());
        if (tokens.size() == limit) {
            break;
        }
        if (bs.nextToken() == 0) {
            EXPECT_STREQ(bs.str(), "");
            break;
        }
    }
    return tokens;
}

using Tokens = std::vector<std::string>;

// The worked example over "ab,c,,d": each step's call, result, token and the seven
// stored bytes afterwards.
enum class Call { Construct, Next, Reset, Restore, Init };

// One row of the example: the call to make and the state expected right after it.
struct ExampleStep {
    Call call;
    int result;  // -1: the call returns nothing
    const char* token;
    std::uint16_t length;
    // Seven raw bytes in which a NUL stands where a delimiter has been cut.
    std::string stored;
};

TEST(KsBufferStringTest, WorkedExampleHoldsStepByStep) {
    using namespace std::string_literals;
    // A cut overwrites the delimiter that ends a token with NUL. Reset goes back to the first
    // token and leaves the cuts in place, so the next step finds "c" with the bytes unchanged.
    // Restore writes the delimiters back and makes the whole text current, and Init then cuts the
    // first token anew. The s suffix keeps the NULs inside the literals.
    const std::vector<ExampleStep> steps = {
        {Call::Construct, -1, "ab", 2, "ab\0c,,d"s}, {Call::Next, 1, "c", 1, "ab\0c\0,d"s},
        {Call::Next, 1, "", 0, "ab\0c\0\0d"s},       {Call::Next, 1, "d", 1, "ab\0c\0\0d"s},
        {Call::Next, 0, "", 0, "ab\0c\0\0d"s},       {Call::Reset, -1, "ab", 2, "ab\0c\0\0d"s},
        {Call::Next, 1, "c", 1, "ab\0c\0\0d"s},      {Call::Restore, -1, "ab,c,,d", 7, "ab,c,,d"s},
        {Call::Init, -1, "ab", 2, "ab\0c,,d"s},
    };
    // The constructor already cuts the first token, so the Construct row checks the state without
    // a further call.
    KsBufferString bs("ab,c,,d", ',');
    // The first token begins the stored text, which no step moves.
    const char* stored = bs.str();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ExampleStep& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        int result = -1;
        switch (step.call) {
            case Call::Construct:
                break;
            case Call::Next:
                result = bs.nextToken();
                break;
            case Call::Reset:
                bs.resetToken();
                break;
            case Call::Restore:
                bs.restoreString();
                break;
            case Call::Init:
                bs.init();
                break;
        }
        EXPECT_EQ(result, step.result);
        EXPECT_STREQ(bs.str(), step.token);
        EXPECT_EQ(bs.len(), step.length);
        // The explicit count of 7 reads across the NULs that cuts have left.
        EXPECT_EQ(std::string(stored, 7), step.stored);
        // The terminator is not a cut; restoring must not turn it into a delimiter.
        EXPECT_EQ(stored[7], '\0');
    }
}

struct WalkCase {
    const char* name;
    const char* text;
    char delimiter;
    Tokens tokens;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class KsBufferStringWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(KsBufferStringWalkTest, GivesEveryFieldThenStaysAtTheEnd) {
    const WalkCase& c = GetParam();
    KsBufferString bs(c.text, c.delimiter);
    const Tokens& expected = c.tokens;
    EXPECT_EQ(walk(bs), expected);
    // Stepping at the end must be repeatable: it returns 0 and leaves the empty token each time.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(bs.nextToken(), 0);
        EXPECT_STREQ(bs.str(), "");
        EXPECT_EQ(bs.len(), 0);
    }
    // The delimiters are still NUL at this point, so the second walk has to recognise old cuts as
    // field ends.
    bs.resetToken();
    EXPECT_EQ(walk(bs), expected) << "the cuts are found again";
    // restoreString() leaves the whole text as the token; init() is needed after it to cut the
    // first field again.
    bs.restoreString();
    bs.init();
    EXPECT_EQ(walk(bs), expected) << "a fresh pass after restoring";
}

// A text with n delimiters gives n + 1 tokens, so ",," gives three empty ones. In FillsItsBlock,
// 14 letters and a comma make 15 characters, which fill a block together with the terminator; the
// last token is empty and starts at that terminator, so a step beyond it would leave the block.
INSTANTIATE_TEST_SUITE_P(
    Texts, KsBufferStringWalkTest,
    ::testing::Values(WalkCase{"TrailingDelimiter", "a,", ',', {"a", ""}},
                      WalkCase{"LeadingDelimiter", ",a", ',', {"", "a"}},
                      WalkCase{"NoDelimiter", "abc", ',', {"abc"}},
                      WalkCase{"OnlyDelimiters", ",,", ',', {"", "", ""}},
                      WalkCase{"NulDelimiterGivesOneToken", "a,b", '\0', {"a,b"}},
                      WalkCase{"EmptyText", "", ',', {""}},
                      WalkCase{"NullText", nullptr, ',', {""}},
                      WalkCase{"EscapeDoesNotProtectADelimiter", "a@,b", ',', {"a@", "b"}},
                      WalkCase{"FillsItsBlock", "abcdefghijklmn,", ',', {"abcdefghijklmn", ""}},
                      WalkCase{"SpansBlocks",
                               "first;second;;fourth field;fifth",
                               ';',
                               {"first", "second", "", "fourth field", "fifth"}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(KsBufferStringTest, EmptyTextHasNoTokensAndRestoringChangesNothing) {
    KsBufferString bs(nullptr, ',');
    // There is no cut to undo, and no delimiter may be written into the empty text.
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "");
    EXPECT_EQ(bs.len(), 0);
    EXPECT_EQ(bs.nextToken(), 0);
}

TEST(KsBufferStringTest, InitWhileCutMeasuresOnlyUpToTheFirstCut) {
    KsBufferString bs("a,b,c", ',');
    bs.nextToken();
    // The stored bytes are now "a", NUL, "b", NUL, "c". init() measures up to the first NUL and
    // takes "a" for the whole text, so restoreString() has to come first when the full text is
    // wanted.
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{"a"}));
}

TEST(KsBufferStringTest, RestoringAfterInitOnACutTextLeavesOneToken) {
    // Fifteen characters fill the block, so a step past the text leaves it.
    KsBufferString bs("abcdefghijkl,mn", ',');
    bs.nextToken();
    // Measures 12 characters, because the comma at index 12 is still cut.
    bs.init();
    // Brings the comma back and makes all 15 characters visible, while the walk still works with
    // the 12 measured by init(). That is why the next step returns 0 and "mn" is not reached.
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "abcdefghijkl,mn");
    EXPECT_EQ(bs.nextToken(), 0);
    EXPECT_STREQ(bs.str(), "") << "not the rest of the text";
    bs.restoreString();
    bs.resetToken();
    EXPECT_EQ(bs.nextToken(), 0);
    EXPECT_STREQ(bs.str(), "");
    EXPECT_EQ(bs.len(), 0);
    // No cut is left now, so init() measures the full 15 characters and both fields are found.
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{"abcdefghijkl", "mn"}));
}

TEST(KsBufferStringTest, NextTokenAfterRestoringGoesOnAtTheSecondField) {
    KsBufferString bs("a,b,c", ',');
    bs.nextToken();
    bs.nextToken();
    // The whole text becomes the token, but the walk is set to go on after the first field, not at
    // it.
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "a,b,c");
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "b");
    // The first comma was not cut again, so the token from the start runs on to the cut after "b".
    bs.resetToken();
    EXPECT_STREQ(bs.str(), "a,b") << "only the second field was cut again";
}

TEST(KsBufferStringTest, RestoringUsesTheDelimiterInForceThen) {
    KsBufferString bs("a,b,c", ',');
    // The comma after "a" was cut by the constructor. Restoring does not remember which character
    // stood there and writes the current delimiter, so "a,b,c" becomes "a;b,c".
    bs.setDelimiter(';');
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "a;b,c");
}

TEST(KsBufferStringTest, LaterCutsUseTheNewDelimiter) {
    KsBufferString bs("a,b;c,d", ',');
    // The first cut was made at the comma before this call, so "a" stays a token of its own; from
    // here on commas are ordinary text, as in "c,d".
    bs.setDelimiter(';');
    EXPECT_EQ(walk(bs), (Tokens{"a", "b", "c,d"}));
}

TEST(KsBufferStringTest, ComparesTheCurrentTokenIgnoringCase) {
    KsBufferString bs("ab,cd", ',');
    EXPECT_EQ(bs == "AB", 1);
    // The comparison sees the token "ab" and not the stored text, which is why the full text does
    // not match.
    EXPECT_EQ(bs == "ab,cd", 0);
    bs.nextToken();
    EXPECT_EQ(bs == "Cd", 1);
}

TEST(KsBufferStringTest, KsStringCopyHoldsOnlyTheCurrentToken) {
    KsBufferString bs("ab,c,,d", ',');
    bs.nextToken();
    // Copying into the base type takes the current token, and nothing of the walk goes with it.
    const KsString copy(bs);
    EXPECT_STREQ(copy.str(), "c");
    EXPECT_EQ(copy.len(), 1);
}

TEST(KsBufferStringTest, CopyOfANewObjectHoldsOnlyItsFirstToken) {
    KsBufferString original("a,b", ',');
    // The constructor has already cut the original after "a", and a copy takes the stored text up
    // to the first cut, so "b" is left out. Calling restoreString() on the source first gives a
    // complete copy.
    KsBufferString copy(original);
    EXPECT_EQ(walk(copy), (Tokens{"a"}));
    EXPECT_EQ(walk(original), (Tokens{"a", "b"})) << "the original is not changed";
}

TEST(KsBufferStringTest, CopyTakesTheStoredTextUpToItsFirstCutNotTheToken) {
    KsBufferString original("a;b;c", ';');
    original.restoreString();
    original.nextToken();  // cuts after "b" only
    ASSERT_STREQ(original.str(), "b");
    KsBufferString copy(original);
    // The original now stores "a;b", NUL, "c", so the copy gets "a;b" although the original's
    // token is "b".
    EXPECT_EQ(walk(copy), (Tokens{"a", "b"})) << "the delimiter came along";
}

TEST(KsBufferStringTest, CopyAssignmentCopiesAndStartsAFreshWalk) {
    AllocationFailureInjector injector;
    KsBufferString source("x;y", ';');
    // Without this the source would be cut after "x", and the target would receive that field
    // alone.
    source.restoreString();
    KsBufferString target("p,q,r", ',');
    target.nextToken();
    target.eliminateEscapeChars();
    target = source;
    EXPECT_EQ(walk(target), (Tokens{"x", "y"}));
    const KsBufferString& itself = target;
    target = itself;
    // The walk above ended at the empty token, so the target has to be rewound before its fields
    // can be read again.
    target.resetToken();
    EXPECT_EQ(walk(target), (Tokens{"x", "y"})) << "assigning itself changes nothing";
    KsBufferString empty("", ',');
    target = empty;
    EXPECT_EQ(walk(target), (Tokens{""}));
    // Assigning the empty object has released the target's block, and the empty object holds none
    // itself.
    EXPECT_EQ(injector.liveBlocks(), 1u) << "only the source's text";
}

TEST(KsBufferStringTest, TextAssignmentStartsAFreshWalk) {
    KsBufferString bs("a,b", ',');
    bs.nextToken();
    // The new text is cut with the delimiter already set, and the position reached in "a,b" is
    // dropped.
    bs = "x,y,z";
    EXPECT_EQ(walk(bs), (Tokens{"x", "y", "z"}));
}

TEST(KsBufferStringTest, AssigningItsOwnTokenKeepsThatToken) {
    KsBufferString bs("ab,c@d;e", ',');
    bs.nextToken();
    // The token "c@d;e" becomes "cd;e" in a block of its own, separate from the stored text.
    bs.eliminateEscapeChars();
    bs.setDelimiter(';');
    // The source lies in the escape-free copy that this assignment has to give up, so its
    // characters must be taken before that block is released. The delimiter ';' stays and splits
    // "cd;e".
    bs = bs.str();
    EXPECT_EQ(walk(bs), (Tokens{"cd", "e"}));
    KsBufferString other("x,y", ',');
    other.nextToken();
    // The cast picks the overload for a KsString source, which takes the token "y"; without it the
    // copy assignment would run and take over the delimiter and stored text as well.
    bs = static_cast<const KsString&>(other);
    EXPECT_EQ(walk(bs), (Tokens{"y"})) << "a KsString source gives its str()";
}

TEST(KsBufferStringEscapeTest, RemovesEveryEscapeFromTheCurrentTokenOnly) {
    KsBufferString bs("a@,b@@c", ',');
    // The token is "a@", since '@' does not stop the comma after it from ending the field.
    bs.eliminateEscapeChars();
    EXPECT_STREQ(bs.str(), "a");
    EXPECT_EQ(bs.len(), 1);
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "b@@c");
    // Both of the adjacent escapes go; "@@" does not leave one '@' behind.
    bs.eliminateEscapeChars();
    EXPECT_STREQ(bs.str(), "bc");
    EXPECT_EQ(bs.len(), 2);
    EXPECT_EQ(bs.nextToken(), 0) << "the walk goes on in the stored text";
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "a@,b@@c") << "the stored text keeps every escape";
}

TEST(KsBufferStringEscapeTest, TokenWithoutEscapeIsUnchanged) {
    AllocationFailureInjector injector;
    KsBufferString bs("plain,x", ',');
    const char* before = bs.str();
    bs.eliminateEscapeChars();
    // The same pointer means the token still lies in the stored text, so no second block was made.
    EXPECT_EQ(bs.str(), before);
    EXPECT_STREQ(bs.str(), "plain");
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST(KsBufferStringEscapeTest, CopyIsReleasedWhenItStopsBeingTheToken) {
    // Each entry ends the use of the escape-free copy in its own way. The last one does nothing,
    // which leaves the release to the destructor.
    const std::vector<std::pair<const char*, std::function<void(KsBufferString&)>>> endings = {
        {"nextToken", [](KsBufferString& bs) { bs.nextToken(); }},
        {"resetToken", [](KsBufferString& bs) { bs.resetToken(); }},
        {"restoreString", [](KsBufferString& bs) { bs.restoreString(); }},
        {"init", [](KsBufferString& bs) { bs.init(); }},
        {"eliminateEscapeChars again", [](KsBufferString& bs) { bs.eliminateEscapeChars(); }},
        {"destruction", [](KsBufferString&) {}},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        AllocationFailureInjector injector;
        {
            KsBufferString bs("x@y@z,w", ',');
            bs.eliminateEscapeChars();
            ASSERT_STREQ(bs.str(), "xyz");
            // One block holds the stored text and the other the escape-free token "xyz".
            EXPECT_EQ(injector.liveBlocks(), 2u);
            end(bs);
            // An upper bound, since a call may release the copy or keep it as the token; a third
            // block would mean that a copy was lost.
            EXPECT_LE(injector.liveBlocks(), 2u);
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        }
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

TEST(KsBufferStringEscapeTest, AllocationFailureLeavesTheTokenUnchanged) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBufferString bs("a@b,c", ',');
    const char* before = bs.str();
    injector.failAll(true);
    bs.eliminateEscapeChars();
    // Exactly one attempt was made and refused, so the unchanged token below comes from the
    // failure and not from finding no escape.
    EXPECT_EQ(injector.failures(), 1u);
    EXPECT_EQ(bs.str(), before);
    EXPECT_STREQ(bs.str(), "a@b");
    EXPECT_EQ(recorder.count(), 0u) << "only a string that cannot grow shows the box";
    EXPECT_EQ(injector.liveBlocks(), 1u);
    // The failure does not disturb the walk, which goes on to the next field.
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "c");
}

TEST(KsBufferStringAllocationFailureTest, ConstructionWithoutMemoryGivesNoTokens) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBufferString source("a,b", ',');
    injector.failAll(true);
    KsBufferString fromText("c,d", ',');
    KsBufferString copied(source);
    for (KsBufferString* bs : {&fromText, &copied}) {
        EXPECT_STREQ(bs->str(), "");
        EXPECT_EQ(bs->len(), 0);
        EXPECT_EQ(bs->nextToken(), 0);
    }
    // One message for each of the two failed constructions; the live block below is the source's.
    EXPECT_TRUE(recorder.onlyOutOfMemory(2));
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST(KsBufferStringAllocationFailureTest, FailedCopyAssignmentLeavesTheTargetAsItWas) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    // The part up to the first cut is far longer than the target's block can take, so the
    // assignment can't succeed by reusing that block.
    KsBufferString source("a long first field that needs a larger block;b", ';');
    KsBufferString target("p,q", ',');
    target.nextToken();
    injector.failAll(true);
    target = source;
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    EXPECT_STREQ(target.str(), "q");
    // The position is kept too: "q" was the last field, so the walk ends here.
    EXPECT_EQ(target.nextToken(), 0);
    target.restoreString();
    EXPECT_STREQ(target.str(), "p,q") << "text and delimiter are kept";
    EXPECT_EQ(injector.liveBlocks(), 2u);
}

TEST(KsBufferStringAllocationFailureTest, FailedTextAssignmentLeavesTheWalkAsItWas) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBufferString bs("p,q,r", ',');
    bs.nextToken();
    injector.failAll(true);
    bs = "a text too long for the block that the object holds now";
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    EXPECT_STREQ(bs.str(), "q");
    // The walk goes on from "q" to "r", so neither the position nor the length of the old text was
    // replaced before the allocation failed.
    EXPECT_EQ(walk(bs), (Tokens{"q", "r"}));
}

// KsString operations that change the stored text, applied through the base class
// while the walk is in progress; a long text moves the block, reset releases it.
struct BaseChange {
    const char* name;
    // Taking a KsString& makes each call look its member up in the base class, not among the
    // assignments that KsBufferString adds.
    std::function<void(KsString&)> apply;
};

void PrintTo(const BaseChange& c, std::ostream* os) {
    *os << c.name;
}

class KsBufferStringBaseChangeTest : public ::testing::TestWithParam<BaseChange> {};

TEST_P(KsBufferStringBaseChangeTest, NeverTouchesAMovedBlockAndInitRecovers) {
    // The second round has an escape-free copy as the token, so the change meets an object that
    // holds two blocks.
    for (bool escaped : {false, true}) {
        SCOPED_TRACE(escaped ? "escaped token current" : "token in the stored text");
        AllocationFailureInjector injector;
        {
            KsBufferString bs("one,tw@o,three", ',');
            bs.nextToken();
            if (escaped) {
                bs.eliminateEscapeChars();
                ASSERT_STREQ(bs.str(), "two");
            }
            GetParam().apply(bs);
            // Whatever the token is now, it can be read and walked safely.
            ASSERT_NE(bs.str(), nullptr);
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
            // The tokens are not compared, as they differ between operations; the checks inside
            // walk() and its limit do the work.
            walk(bs);
            bs.restoreString();
            // Measures the text as it is now. Until this call the walk may rest on a position and
            // length from before the change.
            bs.init();
            walk(bs);
            bs.restoreString();
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        }
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

// Its 45 characters don't fit the 16-byte block of the 14-character text under test, so assigning
// or appending it moves the block.
const std::string kLongText = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta";

INSTANTIATE_TEST_SUITE_P(
    Operations, KsBufferStringBaseChangeTest,
    ::testing::Values(
        BaseChange{"AssignLongText", [](KsString& s) { s = kLongText.c_str(); }},
        BaseChange{"AssignItsOwnToken", [](KsString& s) { s = s.str(); }},
        BaseChange{"AssignAString", [](KsString& s) { s = KsString(kLongText.c_str()); }},
        BaseChange{"AssignEmpty", [](KsString& s) { s = ""; }},
        BaseChange{"AppendLongText", [](KsString& s) { s.append(kLongText.c_str()); }},
        BaseChange{"AppendItsOwnToken", [](KsString& s) { s.append(s.str()); }},
        BaseChange{"AppendCharacters",
                   [](KsString& s) {
                       // Forty single appends outgrow the block on the way, with a new delimiter
                       // at each fifth character starting with the first.
                       for (int i = 0; i < 40; ++i) {
                           s.append(i % 5 == 0 ? ',' : 'c');
                       }
                   }},
        BaseChange{"AppendNul", [](KsString& s) { s.append('\0').append(",x"); }},
        BaseChange{"StreamNumbers", [](KsString& s) { s << 1234567890L << -42 << 7u; }},
        BaseChange{"GrowLarger", [](KsString& s) { s.grow(100); }},
        BaseChange{"GrowSmaller", [](KsString& s) { s.grow(1); }},
        BaseChange{"InsertChar", [](KsString& s) { s.insertChar(',', 1); }},
        BaseChange{"InsertManyChars",
                   [](KsString& s) {
                       for (int i = 0; i < 40; ++i) {
                           s.insertChar(',', 0);
                       }
                   }},
        BaseChange{"NullTerminateZero", [](KsString& s) { s.nullTerminate(0); }},
        BaseChange{"NullTerminateOne", [](KsString& s) { s.nullTerminate(1); }},
        BaseChange{"NullTerminatePastTheEnd", [](KsString& s) { s.nullTerminate(200); }},
        BaseChange{"WriteThroughIndex", [](KsString& s) { s[1] = ','; }},
        BaseChange{"Reset", [](KsString& s) { s.reset(); }}),
    [](const ::testing::TestParamInfo<BaseChange>& info) { return std::string(info.param.name); });

TEST(KsBufferStringBaseChangeTest, InitAfterAChangeWalksTheNewText) {
    KsBufferString bs("a,b", ',');
    bs.nextToken();
    KsString& base = bs;
    // The assignment goes through the base class, so init() has to follow before the new text can
    // be walked.
    base = kLongText.c_str();
    bs.init();
    EXPECT_EQ(walk(bs),
              (Tokens{"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}));
    // With the text gone, a walk still gives its one empty token.
    base.reset();
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{""}));
}

}  // namespace
