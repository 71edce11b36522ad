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
    // The walk begins wherever the object stands and normally leaves it at the end, so a caller
    // who wants the same tokens twice calls resetToken() or init() in between. An empty string in
    // the result is a real field: the empty text that follows a 0 return is checked but not added.
    // A fresh "ab,c,,d" gives "ab", "c", "" and "d".
    std::vector<std::string> tokens;
    for (;;) {
        EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        tokens.emplace_back(bs.str());
        // Testing the limit before nextToken() leaves the object on the last token recorded.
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

// The stored bytes are a std::string because they contain NULs once the text is cut, while the
// token is compared as a C string that ends at its own cut.
struct ExampleStep {
    Call call;
    int result;  // -1: the call returns nothing
    const char* token;
    std::uint16_t length;
    std::string stored;
};

// In "ab,c,,d" the delimiters sit at indexes 2, 4 and 5, and each step overwrites the one that
// ends the new token. The constructor cuts at 2, the first step at 4, and the second at 5, where
// the empty field both starts and ends. The token "d" runs to the terminator and needs no cut.
// Resetting moves back to "ab" without touching a byte, and restoring turns all three cuts into
// commas again.
TEST(KsBufferStringTest, WorkedExampleHoldsStepByStep) {
    using namespace std::string_literals;
    // The s suffix makes each literal keep its full length. A std::string built from a plain
    // literal would end at the first embedded NUL, so "ab\0c,,d" would shrink to "ab".
    const std::vector<ExampleStep> steps = {
        {Call::Construct, -1, "ab", 2, "ab\0c,,d"s}, {Call::Next, 1, "c", 1, "ab\0c\0,d"s},
        {Call::Next, 1, "", 0, "ab\0c\0\0d"s},       {Call::Next, 1, "d", 1, "ab\0c\0\0d"s},
        {Call::Next, 0, "", 0, "ab\0c\0\0d"s},       {Call::Reset, -1, "ab", 2, "ab\0c\0\0d"s},
        {Call::Next, 1, "c", 1, "ab\0c\0\0d"s},      {Call::Restore, -1, "ab,c,,d", 7, "ab,c,,d"s},
        {Call::Init, -1, "ab", 2, "ab\0c,,d"s},
    };
    KsBufferString bs("ab,c,,d", ',');
    // The first token begins the stored text, which no step moves.
    const char* stored = bs.str();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ExampleStep& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        // Calls without a return value leave -1 here, which matches the -1 in their table rows, so
        // one comparison serves every kind of step.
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
        // The length 7 is passed explicitly since the bytes may hold NULs. The next check covers
        // the byte after them, the terminator, which no step may overwrite.
        EXPECT_EQ(std::string(stored, 7), step.stored);
        EXPECT_EQ(stored[7], '\0');
    }
}

// The text may be null, which has to behave like the empty text. The name becomes part of the
// test's name, so it is a single word of letters.
struct WalkCase {
    const char* name;
    const char* text;
    char delimiter;
    Tokens tokens;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class KsBufferStringWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(KsBufferStringWalkTest, GivesEveryFieldThenStaysAtTheEnd) {
    const WalkCase& c = GetParam();
    KsBufferString bs(c.text, c.delimiter);
    const Tokens& expected = c.tokens;
    EXPECT_EQ(walk(bs), expected);
    // Stepping on at the end has to be harmless however often it happens: the result stays 0 and
    // the token stays empty, with no restart and no move beyond the text.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(bs.nextToken(), 0);
        EXPECT_STREQ(bs.str(), "");
        EXPECT_EQ(bs.len(), 0);
    }
    // Resetting does not put delimiters back, so the second walk meets NULs where the first met
    // delimiters and has to take them as field ends.
    bs.resetToken();
    EXPECT_EQ(walk(bs), expected) << "the cuts are found again";
    // The order matters: init() measures the text up to its first NUL, so calling it before the
    // cuts are undone would leave the first field as the whole text.
    bs.restoreString();
    bs.init();
    EXPECT_EQ(walk(bs), expected) << "a fresh pass after restoring";
}

// With an ordinary delimiter, n delimiters give n + 1 fields, so ",," gives three empty tokens and
// "" gives one. After a trailing delimiter the last field starts on the terminator itself and
// still counts. "abcdefghijklmn," has fifteen characters, so with its NUL it leaves no spare byte
// in the block, and a step too far would leave the block.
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
    // An object made from null has no cut to undo, so restoring must write nothing and leave the
    // length at 0.
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "");
    EXPECT_EQ(bs.len(), 0);
    EXPECT_EQ(bs.nextToken(), 0);
}

// Past the last token str() is the shared empty text while the stored text is not
// empty: indexing must not hand out the shared text for writing.
TEST(KsBufferStringTest, IndexingPastTheLastTokenNeverWritesTheSharedEmptyText) {
    KsBufferString bs("ab", ',');
    ASSERT_EQ(bs.nextToken(), 0);
    // The write may land neither in the shared empty text nor in the stored "ab". The checks below
    // read both, the second one through restoreString().
    bs[0] = 'x';
    EXPECT_STREQ(bs.str(), "");
    EXPECT_STREQ(KsString().str(), "") << "every empty string reads the shared text";
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "ab");
}

// After one step the bytes are "a\0b\0c". init() takes the length from the first NUL, which makes
// it 1, so "b" and "c" drop out of the walk although their bytes are still there.
TEST(KsBufferStringTest, InitWhileCutMeasuresOnlyUpToTheFirstCut) {
    KsBufferString bs("a,b,c", ',');
    bs.nextToken();
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{"a"}));
}

TEST(KsBufferStringTest, RestoringAfterInitOnACutTextLeavesOneToken) {
    // Fifteen characters fill the block, so a step past the text leaves it.
    KsBufferString bs("abcdefghijkl,mn", ',');
    bs.nextToken();
    // The text is cut at index 12, so init() measures twelve characters. restoreString() then puts
    // that comma back and str() reads all fifteen, but the walk still ends at twelve. The next
    // step therefore has to report the end, neither offering "mn" nor running past the terminator.
    bs.init();
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "abcdefghijkl,mn");
    EXPECT_EQ(bs.nextToken(), 0);
    EXPECT_STREQ(bs.str(), "") << "not the rest of the text";
    // Restoring and resetting move the token but do not measure the text again, so there is still
    // no second token.
    bs.restoreString();
    bs.resetToken();
    EXPECT_EQ(bs.nextToken(), 0);
    EXPECT_STREQ(bs.str(), "");
    EXPECT_EQ(bs.len(), 0);
    // The comma is back in place by now, so this init() measures all fifteen characters and the
    // walk finds both fields again.
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{"abcdefghijkl", "mn"}));
}

TEST(KsBufferStringTest, NextTokenAfterRestoringGoesOnAtTheSecondField) {
    KsBufferString bs("a,b,c", ',');
    bs.nextToken();
    bs.nextToken();
    // Both cuts become commas and the whole text is current, but the next step still starts after
    // the first delimiter, at "b". It cuts at index 3 only, giving "a,b\0c", which is why
    // resetToken() then reads "a,b" and not "a".
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "a,b,c");
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "b");
    bs.resetToken();
    EXPECT_STREQ(bs.str(), "a,b") << "only the second field was cut again";
}

// The constructor has already cut at index 1, and a cut does not remember which character stood
// there. restoreString() writes the present delimiter, so the first comma comes back as a
// semicolon while the second, never cut, stays a comma. To get the original text back, restore
// before changing the delimiter.
TEST(KsBufferStringTest, RestoringUsesTheDelimiterInForceThen) {
    KsBufferString bs("a,b,c", ',');
    bs.setDelimiter(';');
    bs.restoreString();
    EXPECT_STREQ(bs.str(), "a;b,c");
}

// The first cut was made at the comma by the constructor and stays in force. From "b;c,d" onwards
// only semicolons count, so the last comma is ordinary text.
TEST(KsBufferStringTest, LaterCutsUseTheNewDelimiter) {
    KsBufferString bs("a,b;c,d", ',');
    bs.setDelimiter(';');
    EXPECT_EQ(walk(bs), (Tokens{"a", "b", "c,d"}));
}

// The comparison covers the current token alone, so "ab,cd" does not match even though it is the
// text the object was built from.
TEST(KsBufferStringTest, ComparesTheCurrentTokenIgnoringCase) {
    KsBufferString bs("ab,cd", ',');
    EXPECT_EQ(bs == "AB", 1);
    EXPECT_EQ(bs == "ab,cd", 0);
    bs.nextToken();
    EXPECT_EQ(bs == "Cd", 1);
}

TEST(KsBufferStringTest, KsStringCopyHoldsOnlyTheCurrentToken) {
    KsBufferString bs("ab,c,,d", ',');
    bs.nextToken();
    const KsString copy(bs);
    EXPECT_STREQ(copy.str(), "c");
    EXPECT_EQ(copy.len(), 1);
}

// The original's bytes are already "a\0b", and copying stops at the first NUL, so the copy
// receives "a" and can never reach "b". Restore the source first when the whole text is wanted.
TEST(KsBufferStringTest, CopyOfANewObjectHoldsOnlyItsFirstToken) {
    KsBufferString original("a,b", ',');
    KsBufferString copy(original);
    EXPECT_EQ(walk(copy), (Tokens{"a"}));
    EXPECT_EQ(walk(original), (Tokens{"a", "b"})) << "the original is not changed";
}

TEST(KsBufferStringTest, CopyTakesTheStoredTextUpToItsFirstCutNotTheToken) {
    KsBufferString original("a;b;c", ';');
    // Undoing the constructor's cut first means that the only NUL ends up after "b", giving
    // "a;b\0c". The copy then stores "a;b" and starts at "a", although the original's current
    // token is "b".
    original.restoreString();
    original.nextToken();  // cuts after "b" only
    ASSERT_STREQ(original.str(), "b");
    KsBufferString copy(original);
    EXPECT_EQ(walk(copy), (Tokens{"a", "b"})) << "the delimiter came along";
}

TEST(KsBufferStringTest, CopyAssignmentCopiesAndStartsAFreshWalk) {
    // Declared ahead of the strings, the injector sees the allocation of each one and outlives
    // them all.
    AllocationFailureInjector injector;
    KsBufferString source("x;y", ';');
    // Without this the source would be cut after "x" and the assignment would copy only that
    // field.
    source.restoreString();
    KsBufferString target("p,q,r", ',');
    target.nextToken();
    target.eliminateEscapeChars();
    target = source;
    EXPECT_EQ(walk(target), (Tokens{"x", "y"}));
    const KsBufferString& itself = target;
    target = itself;
    // The walk above left the target at its end with "x" and "y" cut apart. Self-assignment must
    // not copy, because a copy of the cut text would hold "x" alone. Resetting is enough to walk
    // both fields again.
    target.resetToken();
    EXPECT_EQ(walk(target), (Tokens{"x", "y"})) << "assigning itself changes nothing";
    // An empty text needs no block, so taking it over also has to release the target's old one.
    // That leaves the count at one.
    KsBufferString empty("", ',');
    target = empty;
    EXPECT_EQ(walk(target), (Tokens{""}));
    EXPECT_EQ(injector.liveBlocks(), 1u) << "only the source's text";
}

// The new text is cut with the delimiter set at construction, and the position reached in the old
// text is forgotten.
TEST(KsBufferStringTest, TextAssignmentStartsAFreshWalk) {
    KsBufferString bs("a,b", ',');
    bs.nextToken();
    bs = "x,y,z";
    EXPECT_EQ(walk(bs), (Tokens{"x", "y", "z"}));
}

TEST(KsBufferStringTest, AssigningItsOwnTokenKeepsThatToken) {
    KsBufferString bs("ab,c@d;e", ',');
    bs.nextToken();
    bs.eliminateEscapeChars();
    bs.setDelimiter(';');
    // The source pointer refers to the object's own escape-free copy, "cd;e", which is given up as
    // soon as the token changes. Its characters have to be taken over before that block is
    // released. The new text is then cut at the semicolon set above.
    bs = bs.str();
    EXPECT_EQ(walk(bs), (Tokens{"cd", "e"}));
    KsBufferString other("x,y", ',');
    other.nextToken();
    // Seen as a KsString, the source gives its current token "y". Copied as a KsBufferString it
    // would give its stored text up to the first cut, which is "x".
    bs = static_cast<const KsString&>(other);
    EXPECT_EQ(walk(bs), (Tokens{"y"})) << "a KsString source gives its str()";
}

TEST(KsBufferStringEscapeTest, RemovesEveryEscapeFromTheCurrentTokenOnly) {
    KsBufferString bs("a@,b@@c", ',');
    bs.eliminateEscapeChars();
    EXPECT_STREQ(bs.str(), "a");
    EXPECT_EQ(bs.len(), 1);
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "b@@c");
    // Both characters of "@@" go: a doubled escape does not stand for one literal escape, so
    // "b@@c" becomes "bc" with length 2.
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
    // This compares addresses, not characters: with no escape to remove, the token must stay where
    // it was in the stored text. The single live block confirms that no copy was made.
    EXPECT_EQ(bs.str(), before);
    EXPECT_STREQ(bs.str(), "plain");
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST(KsBufferStringEscapeTest, CopyIsReleasedWhenItStopsBeingTheToken) {
    // Each entry is one way for the escape-free copy to stop being needed. The last does nothing
    // itself and leaves the release to the end of the inner scope.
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
            // One block holds the stored text "x@y@z,w" and the other the copy "xyz".
            EXPECT_EQ(injector.liveBlocks(), 2u);
            end(bs);
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        }
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

// The copy lives until the token changes: then only the stored text is left. A call
// that keeps the copy as the token (a second eliminateEscapeChars()) keeps it.
TEST(KsBufferStringEscapeTest, OnlyTheStoredTextIsLiveOnceTheTokenChanges) {
    // An expected count of 1 means that only the stored text is left, and 2 that the copy is still
    // the current token.
    struct Ending {
        const char* name;
        const char* text;  // its second field is the escaped token
        std::function<void(KsBufferString&)> apply;
        std::size_t liveAfter;
    };
    const Ending endings[] = {
        {"nextToken", "a,x@y,w", [](KsBufferString& bs) { EXPECT_EQ(bs.nextToken(), 1); }, 1},
        {"nextToken at the end", "a,x@y", [](KsBufferString& bs) { EXPECT_EQ(bs.nextToken(), 0); },
         1},
        {"resetToken", "a,x@y,w", [](KsBufferString& bs) { bs.resetToken(); }, 1},
        {"restoreString", "a,x@y,w", [](KsBufferString& bs) { bs.restoreString(); }, 1},
        {"init", "a,x@y,w", [](KsBufferString& bs) { bs.init(); }, 1},
        {"eliminateEscapeChars again", "a,x@y,w",
         [](KsBufferString& bs) { bs.eliminateEscapeChars(); }, 2},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        AllocationFailureInjector injector;
        KsBufferString bs(ending.text, ',');
        // Moving to the second field puts the token in the middle of the stored text, so the copy
        // replaces a token that does not start the block.
        EXPECT_EQ(bs.nextToken(), 1);
        bs.eliminateEscapeChars();
        ASSERT_STREQ(bs.str(), "xy");
        ASSERT_EQ(injector.liveBlocks(), 2u);
        ending.apply(bs);
        // The object is still alive here, so a copy that was released only by the destructor would
        // show up as an extra block.
        EXPECT_EQ(injector.liveBlocks(), ending.liveAfter);
        EXPECT_EQ(bs.len(), std::strlen(bs.str()));
    }
}

TEST(KsBufferStringEscapeTest, AllocationFailureLeavesTheTokenUnchanged) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBufferString bs("a@b,c", ',');
    const char* before = bs.str();
    // Failing starts only after construction, so the stored text exists and the one allocation
    // refused is that of the copy.
    injector.failAll(true);
    bs.eliminateEscapeChars();
    EXPECT_EQ(injector.failures(), 1u);
    EXPECT_EQ(bs.str(), before);
    EXPECT_STREQ(bs.str(), "a@b");
    EXPECT_EQ(recorder.count(), 0u) << "only a string that cannot grow shows the box";
    EXPECT_EQ(injector.liveBlocks(), 1u);
    // Allocation is still failing at this point. Stepping works because it cuts the stored text in
    // place and needs no memory.
    EXPECT_EQ(bs.nextToken(), 1);
    EXPECT_STREQ(bs.str(), "c");
}

TEST(KsBufferStringAllocationFailureTest, ConstructionWithoutMemoryGivesNoTokens) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBufferString source("a,b", ',');
    // The source gets its block before failing starts and keeps it, which accounts for the one
    // live block at the end. The two later constructions each show one message and behave as empty
    // texts.
    injector.failAll(true);
    KsBufferString fromText("c,d", ',');
    KsBufferString copied(source);
    for (KsBufferString* bs : {&fromText, &copied}) {
        EXPECT_STREQ(bs->str(), "");
        EXPECT_EQ(bs->len(), 0);
        EXPECT_EQ(bs->nextToken(), 0);
    }
    EXPECT_TRUE(recorder.onlyOutOfMemory(2));
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST(KsBufferStringAllocationFailureTest, FailedCopyAssignmentLeavesTheTargetAsItWas) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    // A cut source is copied up to its first cut, so it is the first field that has to be too long
    // for the target's block. A short one could fit without an allocation, and nothing would fail.
    KsBufferString source("a long first field that needs a larger block;b", ';');
    KsBufferString target("p,q", ',');
    target.nextToken();
    injector.failAll(true);
    target = source;
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    EXPECT_STREQ(target.str(), "q");
    EXPECT_EQ(target.nextToken(), 0);
    // The cut in "p\0q" comes back as a comma and not as the source's semicolon, so the delimiter
    // must not be taken over before the memory for the text is secured.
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
    // The walk starts at the current token, so "p" is not expected. Finding "r" shows that the old
    // text and the old position both outlived the failed assignment.
    EXPECT_EQ(walk(bs), (Tokens{"q", "r"}));
}

// An earlier change through the base class has re-anchored the walk; a later
// assignment that fails must still leave the walk as it was.
TEST(KsBufferStringAllocationFailureTest, FailedAssignmentAfterAnEarlierChangeKeepsTheWalk) {
    using Assignment = std::function<void(KsBufferString&, const KsString&)>;
    const std::vector<std::pair<const char*, Assignment>> assignments = {
        {"text", [](KsBufferString& bs, const KsString& source) { bs = source.str(); }},
        {"string", [](KsBufferString& bs, const KsString& source) { bs = source; }},
    };
    for (const auto& [name, assign] : assignments) {
        SCOPED_TRACE(name);
        MessageRecorder recorder;
        AllocationFailureInjector injector;
        KsBufferString bs("p,q", ',');
        static_cast<KsString&>(bs).append(",r");
        // The append left "p\0q,r", because the constructor's cut was still in place. Restoring
        // gives "p,q,r" and init() then measures all five characters; init() alone would stop
        // after "p".
        bs.restoreString();
        bs.init();
        ASSERT_EQ(bs.nextToken(), 1);
        ASSERT_STREQ(bs.str(), "q");
        const KsString source("a text too long for the block that the object holds now");
        injector.failAll(true);
        assign(bs, source);
        EXPECT_TRUE(recorder.onlyOutOfMemory(1));
        EXPECT_EQ(walk(bs), (Tokens{"q", "r"}));
    }
}

// KsString operations that change the stored text, applied through the base class
// while the walk is in progress; a long text moves the block, reset releases it.
struct BaseChange {
    const char* name;
    std::function<void(KsString&)> apply;
};

void PrintTo(const BaseChange& c, std::ostream* os) {
    *os << c.name;
}

class KsBufferStringBaseChangeTest : public ::testing::TestWithParam<BaseChange> {};

// The current token, with its NUL, lies inside a live block, or is the shared empty
// text; never in a block that was moved or released.
::testing::AssertionResult tokenIsReadable(const KsBufferString& bs,
                                           const AllocationFailureInjector& injector) {
    const char* token = bs.str();
    // Only addresses are compared. Every empty string reads the same shared text, so a temporary
    // one is enough to supply its address.
    if (token == KsString().str()) {
        return ::testing::AssertionSuccess() << "the shared empty text";
    }
    // The first byte is checked alone so that len() never reads a released block.
    if (!injector.insideLiveBlock(token, 1) || !injector.insideLiveBlock(token, bs.len() + 1u)) {
        return ::testing::AssertionFailure() << "the token lies outside every live block";
    }
    return ::testing::AssertionSuccess();
}

TEST_P(KsBufferStringBaseChangeTest, NeverTouchesAMovedBlockAndInitRecovers) {
    // The current token is either a piece of the stored block or a separate escape-free copy. A
    // change through the base class can invalidate each in its own way, so every operation runs
    // against both.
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
            // Whatever the token is now, it lies in a block the object still holds
            // (or is the shared empty text), and it can be walked safely.
            ASSERT_TRUE(tokenIsReadable(bs, injector));
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
            // The returned tokens differ from one operation to the next and are ignored. What
            // counts are the length checks inside the walk and its limit on the number of tokens.
            walk(bs);
            bs.restoreString();
            bs.init();
            walk(bs);
            bs.restoreString();
            EXPECT_EQ(bs.len(), std::strlen(bs.str()));
        }
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

// At 45 characters this outgrows the block of the 14-character text in the test above, and its
// commas give eight fields to find after init().
const std::string kLongText = "alpha,beta,gamma,delta,epsilon,zeta,eta,theta";

// Two cases pass s.str() back to the string itself, so the source lies in storage that the same
// call may move or release. The lambdas run when the tests do, after kLongText has been built.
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
                       // Characters go in one at a time, so the block can move in the middle of
                       // the series. Every fifth one, from i = 0 to i = 35, is a delimiter, which
                       // adds eight of them to the text.
                       for (int i = 0; i < 40; ++i) {
                           s.append(i % 5 == 0 ? ',' : 'c');
                       }
                   }},
        // The second character no longer fits the block of the 14-byte text: it moves.
        BaseChange{"AppendTwoCharactersTheSecondMovingTheBlock",
                   [](KsString& s) { s.append('x').append('y'); }},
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

// After a KsString operation changed the stored text, the whole changed text up to
// its first NUL is current, uncut, and no token follows: whether the block moved
// (a 15-byte text fills its block) or not.
TEST(KsBufferStringBaseChangeTest, TheChangedTextUpToItsFirstNulBecomesTheOnlyToken) {
    struct Change {
        const char* name;
        const char* text;  // walked to its second field before the change
        void (*apply)(KsString&);
        const char* token;  // current afterwards
    };
    // Stepping to the second field leaves "ab\0cd", and the cut stays in the bytes during the
    // change. Appending 'x' gives "ab\0cdx", which reads as "ab"; inserting 'q' in front gives
    // "qab\0cd", which reads as "qab". An assigned "p,q" holds no NUL, so it is current as a
    // whole, comma included.
    const Change changes[] = {
        {"append a character", "ab,cd", [](KsString& s) { s.append('x'); }, "ab"},
        {"append a character, moving", "ab,cdefghijklmn", [](KsString& s) { s.append('x'); }, "ab"},
        {"append a text", "ab,cd", [](KsString& s) { s.append("x,y"); }, "ab"},
        {"append a text, moving", "ab,cdefghijklmn", [](KsString& s) { s.append("x,y"); }, "ab"},
        {"stream a number", "ab,cd", [](KsString& s) { s << 12; }, "ab"},
        {"insert a character", "ab,cd", [](KsString& s) { s.insertChar('q', 0); }, "qab"},
        {"insert a character, moving", "ab,cdefghijklmn", [](KsString& s) { s.insertChar('q', 0); },
         "qab"},
        {"grow, moving", "ab,cd", [](KsString& s) { s.grow(40); }, "ab"},
        {"null-terminate", "ab,cd", [](KsString& s) { s.nullTerminate(4); }, "ab"},
        {"assign a text", "ab,cd", [](KsString& s) { s = "p,q"; }, "p,q"},
        {"assign a string", "ab,cd", [](KsString& s) { s = KsString("p,qrstuvwxyz,0123"); },
         "p,qrstuvwxyz,0123"},
        {"reset", "ab,cd", [](KsString& s) { s.reset(); }, ""},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        AllocationFailureInjector injector;
        KsBufferString bs(change.text, ',');
        ASSERT_EQ(bs.nextToken(), 1);
        change.apply(bs);
        ASSERT_TRUE(tokenIsReadable(bs, injector));
        EXPECT_STREQ(bs.str(), change.token);
        // Bytes may still follow the cut, as "cdx" does after an append, but the walk must not go
        // on into them until init() is called.
        EXPECT_EQ(bs.nextToken(), 0);
    }
}

TEST(KsBufferStringBaseChangeTest, InitAfterAChangeWalksTheNewText) {
    KsBufferString bs("a,b", ',');
    bs.nextToken();
    KsString& base = bs;
    base = kLongText.c_str();
    // The assignment alone leaves the long text uncut. init() measures it and cuts it with the
    // comma given at construction, which a change of text does not affect.
    bs.init();
    EXPECT_EQ(walk(bs),
              (Tokens{"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}));
    // After a reset there is no stored text left, and init() has to cope with that and give a
    // single empty token.
    base.reset();
    bs.init();
    EXPECT_EQ(walk(bs), (Tokens{""}));
}

}  // namespace
