// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;

// Tests KsString and KsBuffer: block growth, cutting, indexing, searching, comparing, streaming
// and copying, then the length limit and failing allocations. Memory is watched either by an
// AllocationFailureInjector, which counts, tracks and refuses blocks, or by recordingAllocate,
// which logs requested sizes in the shared askedSizes. The hook must be installed before the
// string under test is built and must outlast it, hence the declaration order and the inner
// scopes. Table-driven suites run one test body over case structs, and PrintTo names the case that
// failed.
std::string bytesOf(const KsString& s, std::size_t count) {
    return std::string(s.str(), count);
}

TEST(KsStringTest, NullAndEmptyTextsGiveAnEmptyStringWithoutABlock) {
    AllocationFailureInjector injector;
    KsString fromNull(nullptr);
    KsString fromEmpty("");
    KsString byDefault;
    for (const KsString* s : {&fromNull, &fromEmpty, &byDefault}) {
        EXPECT_EQ(s->len(), 0);
        ASSERT_NE(s->str(), nullptr);
        EXPECT_STREQ(s->str(), "");
        EXPECT_EQ(s->isNumber(), 1);
    }
    EXPECT_EQ(injector.allocations(), 0u);
}

TEST(KsStringTest, GrowthIsLinearInStepsOfSixteen) {
    AllocationFailureInjector injector;
    // Five characters, then ten more, make 15 plus the terminator: exactly 16 bytes. The 'k'
    // brings the text to 16 characters, which need 17 bytes and so a second block.
    KsString s("hello");
    EXPECT_EQ(injector.allocations(), 1u);
    for (char c : std::string("abcdefghij")) {
        s.append(c);
    }
    EXPECT_EQ(injector.allocations(), 1u) << "15 characters fit the first 16-byte block";
    s.append('k');
    EXPECT_EQ(s.len(), 16);
    EXPECT_EQ(injector.allocations(), 2u);
    EXPECT_STREQ(s.str(), "helloabcdefghijk");
    EXPECT_EQ(injector.liveBlocks(), 1u) << "the old block was released";
}

TEST(KsStringTest, AppendingOneCharacterAtATimeMovesOnceInSixteen) {
    AllocationFailureInjector injector;
    KsString s;
    for (int i = 0; i < 160; ++i) {
        s.append(static_cast<char>('a' + i % 26));
    }
    // A block is taken at length 1 and again at 16, 32, up to 160, where the terminator no longer
    // fits the old one: 1 + 10 = 11.
    EXPECT_EQ(injector.allocations(), 11u);
    EXPECT_EQ(s.len(), 160);
}

// Records the size of every block the library asks for; blocks come from malloc.
std::vector<std::size_t> askedSizes;

void* recordingAllocate(std::size_t size) {
    askedSizes.push_back(size);
    return std::malloc(size);
}

struct BlockSizeCase {
    std::uint16_t newLength;
    std::size_t blockSize;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter of a failing case.
void PrintTo(const BlockSizeCase& tc, std::ostream* os) {
    *os << "grow(" << tc.newLength << ")";
}

class KsStringBlockSizeTest : public testing::TestWithParam<BlockSizeCase> {};

// The block is the smallest multiple of 16 strictly greater than the length.
TEST_P(KsStringBlockSizeTest, AsksForTheNextMultipleOfSixteenAboveTheLength) {
    askedSizes.clear();
    ksSetAllocator(recordingAllocate, std::free);
    {
        // The inner scope makes the string release its block while the recording pair is still
        // installed.
        KsString s;
        EXPECT_EQ(s.grow(GetParam().newLength), 1);
        EXPECT_EQ(s.len(), GetParam().newLength);
    }
    ksSetAllocator(nullptr, nullptr);
    // The braces build a vector of one element, not blockSize zeros, so this also proves that grow
    // asked exactly once.
    EXPECT_EQ(askedSizes, std::vector<std::size_t>{GetParam().blockSize});
}

// 15 characters and a terminator fill 16 bytes, 16 need 32, and 100 goes to 112 because 96 is too
// small. 65520 is the largest multiple of 16 that fits 16 bits, so 65519 is the last length with a
// block.
INSTANTIATE_TEST_SUITE_P(Lengths, KsStringBlockSizeTest,
                         testing::Values(BlockSizeCase{0, 16}, BlockSizeCase{15, 16},
                                         BlockSizeCase{16, 32}, BlockSizeCase{100, 112},
                                         BlockSizeCase{65519, 65520}));

TEST(KsStringTest, AssignAndAppendAskForBlocksOfSixteenThenThirtyTwo) {
    askedSizes.clear();
    ksSetAllocator(recordingAllocate, std::free);
    {
        KsString s;
        s = "hello";
        s.append("abcdefghij");
        s.append('k');
        EXPECT_STREQ(s.str(), "helloabcdefghijk");
    }
    ksSetAllocator(nullptr, nullptr);
    EXPECT_EQ(askedSizes, (std::vector<std::size_t>{16, 32}));
}

TEST(KsStringTest, GrowZeroMakesABlockButKeepsTheEmptyText) {
    AllocationFailureInjector injector;
    KsString s;
    // Length 0 still rounds up to 16 bytes, so len() == 0 doesn't mean that no block is held.
    EXPECT_EQ(s.grow(0), 1);
    EXPECT_EQ(injector.liveBlocks(), 1u);
    EXPECT_EQ(s.len(), 0);
    EXPECT_STREQ(s.str(), "");
}

TEST(KsStringTest, GrowSetsTheLengthAndWritesNothing) {
    KsString s("abc");
    // Only the count changes. No terminator is put at index 1, so str() still reads on to the old
    // one at index 3; a caller that shortens this way must terminate the text itself.
    EXPECT_EQ(s.grow(1), 1);
    EXPECT_EQ(s.len(), 1);
    EXPECT_STREQ(s.str(), "abc");
    EXPECT_EQ(s.grow(20), 1);
    EXPECT_EQ(s.len(), 20);
    EXPECT_EQ(bytesOf(s, 2), "ab") << "bytes up to the old length are carried over";
}

TEST(KsStringTest, NullTerminateCutsOrOnlyRecounts) {
    KsString s("abc");
    s.nullTerminate(3);
    EXPECT_STREQ(s.str(), "abc");
    EXPECT_EQ(s.len(), 3);
    // Index 4 lies past the terminator at 3, so the text stays whole and the length is counted as
    // 3, not set to 4.
    s.nullTerminate(4);
    EXPECT_STREQ(s.str(), "abc");
    EXPECT_EQ(s.len(), 3);
    s.nullTerminate(1);
    EXPECT_STREQ(s.str(), "a");
    EXPECT_EQ(s.len(), 1);
}

TEST(KsStringTest, NullTerminateZeroEmptiesButKeepsTheBlock) {
    AllocationFailureInjector injector;
    KsString s("abc");
    // Assigning an empty text gives the block back, whereas cutting at 0 keeps it for the next
    // assignment.
    s.nullTerminate(0);
    EXPECT_EQ(s.len(), 0);
    EXPECT_STREQ(s.str(), "");
    EXPECT_EQ(injector.liveBlocks(), 1u);
    s = "xyz";
    EXPECT_EQ(injector.allocations(), 1u) << "the kept block is reused";
}

TEST(KsStringTest, IndexReachesTheTerminatorAndOtherwiseTheScratchCharacter) {
    KsString s("abc");
    EXPECT_EQ(&s[0], s.str());
    EXPECT_EQ(&s[3], s.str() + 3);
    EXPECT_EQ(s[3], '\0');
    // Index 3, the terminator, is the last one inside the text. Index 4 gives the scratch
    // character even though the 16-byte block has room there.
    char& outside = s[4];
    EXPECT_NE(&outside, s.str() + 4);
    outside = 'x';
    EXPECT_STREQ(s.str(), "abc") << "a write to the scratch character changes no string";
    KsString empty;
    EXPECT_EQ(&empty[0], &outside) << "one scratch character";
    EXPECT_EQ(empty[0], 'x');
    // The scratch character keeps its last value and is shared between strings, so it is set back
    // to NUL for later readers.
    outside = '\0';
    s[1] = 'B';
    EXPECT_STREQ(s.str(), "aBc");
}

TEST(KsStringTest, InsertCharMovesTheTextIncludingItsTerminator) {
    KsString s("abc");
    EXPECT_EQ(s.insertChar('x', 0), 1);
    EXPECT_STREQ(s.str(), "xabc");
    EXPECT_EQ(s.len(), 4);
    EXPECT_EQ(s.insertChar('y', 3), 1);
    EXPECT_STREQ(s.str(), "xabyc");
    // Position 5 equals the length. insertChar needs a character to push aside, which is also why
    // position 0 of an empty string is refused below; append covers the end.
    EXPECT_EQ(s.insertChar('z', 5), 0) << "not at the end";
    EXPECT_STREQ(s.str(), "xabyc");
    KsString empty;
    EXPECT_EQ(empty.insertChar('x', 0), 0);
    EXPECT_EQ(empty.len(), 0);
}

// A shorter text leaves the old bytes after its terminator; the insert moves the
// terminator too, so none of them comes back.
TEST(KsStringTest, InsertCharIntoAShortenedTextKeepsItsEnd) {
    KsString s("abcdef");
    s = "ab";
    EXPECT_EQ(s.insertChar('x', 0), 1);
    EXPECT_STREQ(s.str(), "xab");
    EXPECT_EQ(s.len(), 3);
}

TEST(KsStringTest, InsertCharAcrossABlockBoundary) {
    KsString s("abcdefghijklmno");  // 15 characters: the block is full
    EXPECT_EQ(s.insertChar('-', 7), 1);
    EXPECT_STREQ(s.str(), "abcdefg-hijklmno");
}

struct SearchCase {
    bool reverse;
    char c;
    std::uint16_t start;
    std::int16_t expected;
};

void PrintTo(const SearchCase& tc, std::ostream* os) {
    *os << (tc.reverse ? "findCharRev('" : "findChar('") << tc.c << "', " << tc.start << ")";
}

class KsStringSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(KsStringSearchTest, FindsOnAbcb) {
    const SearchCase& tc = GetParam();
    // Indexes: a=0, b=1, c=2, b=3, terminator=4. In both directions start is the lowest index that
    // may match; findCharRev returns the highest match at or above it, so 'a' from 1 gives -1.
    KsString s("abcb");
    const std::int16_t found =
        tc.reverse ? s.findCharRev(tc.c, tc.start) : s.findChar(tc.c, tc.start);
    EXPECT_EQ(found, tc.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, KsStringSearchTest,
    testing::Values(SearchCase{false, 'b', 0, 1}, SearchCase{true, 'b', 0, 3},
                    SearchCase{true, 'b', 3, 3}, SearchCase{false, 'a', 1, -1},
                    SearchCase{false, 'a', 4, -1}, SearchCase{true, '\0', 0, 4},
                    // From the terminator on nothing is found,
                    // not even the NUL bytes that follow it.
                    SearchCase{true, '\0', 4, -1}, SearchCase{true, '\0', 5, -1},
                    SearchCase{false, '\0', 0, -1}, SearchCase{true, 'a', 1, -1},
                    SearchCase{true, 'z', 0, -1}, SearchCase{false, 'c', 2, 2}));

TEST(KsStringTest, SearchesReportPositionsPast32767) {
    // SearchCase holds its expected index in a signed 16-bit field, where 39000 would turn into
    // -26536, so large positions are tested apart from the table.
    std::string text(40000, 'a');
    text[39000] = 'b';
    KsString s(text.c_str());
    EXPECT_EQ(s.findChar('b', 0), 39000);
    EXPECT_EQ(s.findCharRev('b', 0), 39000);
    EXPECT_EQ(s.findCharRev('\0', 33000), 40000);
}

TEST(KsStringTest, SearchesOnAnEmptyStringFindNothing) {
    KsString s;
    EXPECT_EQ(s.findChar('\0', 0), -1);
    EXPECT_EQ(s.findCharRev('\0', 0), -1);
}

TEST(KsStringTest, FindCharIsBoundedByTheLengthNotByANul) {
    KsString s("ab");
    s.append('\0');
    s.append("cd");  // bytes a b NUL c d? append of text writes at the length
    EXPECT_EQ(s.len(), 5);
    // The bytes are a, b, NUL, c, d at 0 to 4. findChar runs to the length, past the NUL at 2.
    // findCharRev reads from start to the next NUL, so from 0 it sees "ab" and from 3 it sees
    // "cd".
    EXPECT_EQ(s.findChar('\0', 0), 2);
    EXPECT_EQ(s.findChar('d', 0), 4);
    EXPECT_EQ(s.findCharRev('d', 0), -1) << "the reverse search stops at the first NUL";
    EXPECT_EQ(s.findCharRev('d', 3), 4);
}

struct CompareCase {
    const char* stored;
    const char* other;
    std::int16_t expected;
};

void PrintTo(const CompareCase& tc, std::ostream* os) {
    *os << '"' << tc.stored << "\" == \"" << (tc.other ? tc.other : "(null)") << '"';
}

class KsStringCompareTest : public testing::TestWithParam<CompareCase> {};

TEST_P(KsStringCompareTest, ComparesIgnoringAsciiCase) {
    const CompareCase& tc = GetParam();
    KsString s(tc.stored);
    EXPECT_EQ(s == tc.other, tc.expected);
}

// [ and {, @ and the backquote, and \xE4 and \xC4 differ by 0x20 just as ASCII letter cases do,
// but they aren't ASCII letters. A comparison that merely ignored that bit would wrongly accept
// them.
INSTANTIATE_TEST_SUITE_P(Texts, KsStringCompareTest,
                         testing::Values(CompareCase{"Hello", "hELLO", 1},
                                         CompareCase{"abc", "abcd", 0},
                                         CompareCase{"abcd", "abc", 0}, CompareCase{"", "", 1},
                                         CompareCase{"", nullptr, 1}, CompareCase{"a", nullptr, 0},
                                         CompareCase{"\xE4", "\xC4", 0},
                                         CompareCase{"\xE4x", "\xE4X", 1}, CompareCase{"[", "{", 0},
                                         CompareCase{"@", "`", 0}));

TEST(KsStringTest, ComparesATextThatFillsItsBlockWithoutATerminator) {
    // 15 letters fill a 16-byte block with the NUL; overwriting the NUL leaves no
    // terminator in the block, and the comparison ends at the block's end.
    KsString s("abcdefghijklmno");
    // Index 15 is the terminator's place, the last one that operator[] opens to callers. The write
    // goes past the string's bookkeeping, so the length stays 15.
    s[15] = 'p';
    EXPECT_EQ(s == "ABCDEFGHIJKLMNOP", 1);
    EXPECT_EQ(s == "abcdefghijklmnopq", 0) << "the other text goes on";
    EXPECT_EQ(s == "abcdefghijklmno", 0);
}

TEST(KsStringTest, ReverseSearchForANulFindsNoneInABlockWithoutOne) {
    KsString s("abcdefghijklmno");
    s[15] = 'p';
    EXPECT_EQ(s.findCharRev('\0', 0), -1);
    EXPECT_EQ(s.findCharRev('\0', 14), -1);
}

TEST(KsStringTest, ComparesUpToAnEmbeddedNul) {
    KsString s("ab");
    s.append('\0');
    s.append('c');
    EXPECT_EQ(s == "AB", 1) << "the text ends at its first NUL";
    EXPECT_EQ(s == "abc", 0);
}

TEST(KsStringTest, StreamsIntegersInDecimal) {
    KsString s("x");
    s << -5;
    EXPECT_STREQ(s.str(), "x-5");
    KsString u;
    u << std::uint32_t{4294967295u};
    EXPECT_STREQ(u.str(), "4294967295");
    KsString l;
    l << std::int32_t{INT32_MIN};
    EXPECT_STREQ(l.str(), "-2147483648");
    KsString mixed;
    // Values of different integer types must each find an overload without ambiguity. No separator
    // is added: -32768, 65535, 0, 7, 8, 9 and 10 run together.
    mixed << std::int16_t{-32768} << std::uint16_t{65535} << 0 << 7u << 8L << 9LL
          << std::size_t{10};
    EXPECT_STREQ(mixed.str(), "-3276865535078910");
}

TEST(KsStringTest, StreamingNegativeAndLargeValuesOfWideTypes) {
    KsString s;
    s << -1234567890123LL;
    s.append(',');
    s << 18446744073709551615ULL;
    EXPECT_STREQ(s.str(), "-1234567890123,18446744073709551615");
}

TEST(KsStringTest, AppendingANulCountsInTheLength) {
    KsString s("ab");
    s.append('\0');
    EXPECT_EQ(s.len(), 3);
    EXPECT_STREQ(s.str(), "ab");
}

TEST(KsStringTest, AppendNullOrEmptyChangesNothing) {
    AllocationFailureInjector injector;
    KsString s;
    s.append(static_cast<const char*>(nullptr));
    s.append("");
    EXPECT_EQ(s.len(), 0);
    EXPECT_EQ(injector.allocations(), 0u);
}

TEST(KsStringTest, AssigningEmptyReleasesTheBlock) {
    AllocationFailureInjector injector;
    KsString s("abc");
    s = "";
    EXPECT_EQ(injector.liveBlocks(), 0u);
    EXPECT_STREQ(s.str(), "");
    s = "abcd";
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(injector.liveBlocks(), 0u);
    s = "again";
    s.reset();
    EXPECT_EQ(injector.liveBlocks(), 0u);
    EXPECT_EQ(s.len(), 0);
}

// Emptied, a string has no block at all: grow(0) must allocate one again, and when
// it cannot, it shows the box and fails.
TEST(KsStringTest, EmptyingLeavesNoBlockSoGrowZeroAllocatesAgain) {
    struct Emptying {
        const char* name;
        void (*apply)(KsString&);
    };
    const Emptying emptyings[] = {
        {"reset", [](KsString& s) { s.reset(); }},
        {"assign empty", [](KsString& s) { s = ""; }},
        {"assign null", [](KsString& s) { s = static_cast<const char*>(nullptr); }},
        {"assign an empty string", [](KsString& s) { s = KsString(); }},
    };
    for (const Emptying& emptying : emptyings) {
        SCOPED_TRACE(emptying.name);
        MessageRecorder recorder;
        AllocationFailureInjector injector;
        KsString s("abc");
        emptying.apply(s);
        EXPECT_EQ(injector.liveBlocks(), 0u);
        EXPECT_EQ(s.grow(0), 1);
        EXPECT_EQ(injector.liveBlocks(), 1u) << "grow(0) made a block";
        emptying.apply(s);
        injector.failAll(true);
        EXPECT_EQ(s.grow(0), 0);
        EXPECT_TRUE(recorder.onlyOutOfMemory(1));
        EXPECT_EQ(injector.liveBlocks(), 0u);
        EXPECT_STREQ(s.str(), "");
    }
}

TEST(KsStringTest, AssigningALongerTextReusesABlockThatIsLargeEnough) {
    AllocationFailureInjector injector;
    // 14 characters take a 16-byte block. The short text in between must not cost the string that
    // size, as 15 characters plus the terminator fill it exactly.
    KsString s("abcdefghijklmn");
    s = "ab";
    s = "abcdefghijklmno";
    EXPECT_EQ(injector.allocations(), 1u);
    EXPECT_STREQ(s.str(), "abcdefghijklmno");
}

TEST(KsStringTest, OwnTextCanBeAssignedAndAppended) {
    KsString s("abcdefghijklmno");  // full block: appending moves it
    // The argument points into the string's own block. 30 characters need 32 bytes, so the block
    // is replaced during the call and the source must be read before the old one is released.
    s.append(s.str());
    EXPECT_STREQ(s.str(), "abcdefghijklmnoabcdefghijklmno");
    s = s.str() + 3;
    EXPECT_STREQ(s.str(), "defghijklmnoabcdefghijklmno");
    // Index 20 is the second 'i', so 7 characters join the 27 present; 34 don't fit 32 bytes and
    // the block moves again.
    s.append(s.str() + 20);
    EXPECT_STREQ(s.str(), "defghijklmnoabcdefghijklmnoijklmno");
    KsString& alias = s;
    s = alias;
    EXPECT_STREQ(s.str(), "defghijklmnoabcdefghijklmnoijklmno");
    s = s.str();
    EXPECT_STREQ(s.str(), "defghijklmnoabcdefghijklmnoijklmno");
}

TEST(KsStringTest, CopiesNeverShareABlock) {
    KsString a("shared?");
    KsString b(a);
    KsString c("other");
    c = a;
    EXPECT_NE(a.str(), b.str());
    EXPECT_NE(a.str(), c.str());
    b[0] = 'S';
    c[0] = 'X';
    EXPECT_STREQ(a.str(), "shared?");
    EXPECT_STREQ(b.str(), "Shared?");
    EXPECT_STREQ(c.str(), "Xhared?");
}

TEST(KsStringTest, CopyOfAByteBufferStopsAtItsFirstNul) {
    KsBuffer buffer;
    // The buffer holds 3 bytes with a NUL in the middle, but the copy takes it as text and gets
    // length 1.
    buffer.copy("a\0b", 3);
    KsString copy(buffer);
    EXPECT_EQ(copy.len(), 1);
    EXPECT_STREQ(copy.str(), "a");
}

struct NumberCase {
    const char* text;
    std::int16_t expected;
};

void PrintTo(const NumberCase& tc, std::ostream* os) {
    *os << '"' << (tc.text ? tc.text : "(null)") << '"';
}

class NumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, DigitsAndPointsOnly) {
    const NumberCase& tc = GetParam();
    EXPECT_EQ(ISVALIDNUMBER(tc.text), tc.expected);
    KsString s(tc.text);
    EXPECT_EQ(s.isNumber(), tc.expected);
}

// Each character is judged alone, so ".." and "1.2.3" pass while signs, spaces and exponents fail.
// A result of 1 therefore doesn't prove that the text converts to a number.
INSTANTIATE_TEST_SUITE_P(Texts, NumberTest,
                         testing::Values(NumberCase{"12.5", 1}, NumberCase{"", 1},
                                         NumberCase{nullptr, 1}, NumberCase{"-1", 0},
                                         NumberCase{"1 2", 0}, NumberCase{"..", 1},
                                         NumberCase{"1.2.3", 1}, NumberCase{"\xB2", 0},
                                         NumberCase{"1e5", 0}, NumberCase{"+1", 0},
                                         NumberCase{"0123456789", 1}));

TEST(KsStringTest, IsNumberReadsTheStoredTextUpToItsFirstNul) {
    KsBuffer buffer;
    buffer.copy("1\0x", 3);
    EXPECT_EQ(buffer.isNumber(), 1);
    buffer.copy("a\0b", 3);
    EXPECT_EQ(buffer.isNumber(), 0);
}

// Callers pass positions and counts in whatever integer type they hold them.
TEST(KsStringTest, TakesPositionsInTheCallersOwnIntegerTypes) {
    const int i = 1;
    const unsigned u = 2;
    const std::size_t z = 3;
    const short h = 0;
    const long l = 1;
    KsString s("abcb");
    EXPECT_EQ(s[i], 'b');
    EXPECT_EQ(s[u], 'c');
    EXPECT_EQ(s[z], 'b');
    EXPECT_EQ(s.findChar('b', h), 1);
    EXPECT_EQ(s.findCharRev('b', l), 3);
    // z is 3, so the x goes before the final b. Growing to 6 and then cutting at 3 leaves "abc".
    EXPECT_EQ(s.insertChar('x', z), 1);
    EXPECT_STREQ(s.str(), "abcxb");
    EXPECT_EQ(s.grow(s.len() + 1), 1);
    s.nullTerminate(z);
    EXPECT_STREQ(s.str(), "abc");
    KsBuffer b(z);
    b.copy("a\0b", i + 2);
    // Writes 2 bytes at position 3, right behind the 3 already there, which makes 5.
    b.copy(z, "de", u);
    EXPECT_EQ(b.len(), 5);
    EXPECT_EQ(std::string(b.str(), b.len()), std::string("a\0bde", 5));
}

// The longest text is 65519 bytes: growth beyond it fails as an allocation failure.
TEST(KsStringLimitTest, LengthsFrom65520FailWithTheMessageAndChangeNothing) {
    MessageRecorder recorder;
    KsString s("keep");
    // A length of 65520 would need a block of 65536 bytes, a size that doesn't fit 16 bits.
    EXPECT_EQ(s.grow(65520), 0);
    EXPECT_EQ(s.grow(65535), 0);
    EXPECT_TRUE(recorder.onlyOutOfMemory(2));
    EXPECT_STREQ(s.str(), "keep");
    EXPECT_EQ(s.len(), 4);
    EXPECT_EQ(s.grow(65519), 1);
    EXPECT_EQ(s.len(), 65519);
    // grow writes no terminator, so "keep" still ends at index 4 only because its old NUL was
    // carried over to the large block.
    EXPECT_EQ(s.grow(4), 1);
    EXPECT_STREQ(s.str(), "keep");
}

TEST(KsStringLimitTest, AppendingPastTheLimitLeavesTheStringUnchanged) {
    MessageRecorder recorder;
    const std::string big(65000, 'a');
    KsString s(big.c_str());
    // 65000 + 600 = 65600 is past the limit, and in 16 bits it would wrap to 64 and seem to fit.
    // The append is refused whole, not cut to the 519 characters that still have room.
    s.append(std::string(600, 'b').c_str());
    EXPECT_EQ(s.len(), 65000);
    EXPECT_EQ(recorder.count(), 1u);
    s.append(std::string(519, 'b').c_str());
    EXPECT_EQ(s.len(), 65519);
    s.append('c');
    EXPECT_EQ(s.len(), 65519);
    EXPECT_EQ(s.insertChar('c', 0), 0);
    s << 1;
    EXPECT_EQ(s.len(), 65519);
    EXPECT_TRUE(recorder.onlyOutOfMemory(4));
    const std::string tooLong(70000, 'z');
    KsString t(tooLong.c_str());
    EXPECT_EQ(t.len(), 0);
}

// Each operation that grows, with its allocation failing: the box is shown once, the
// string is as it was, and nothing leaks. Every starting text fills its block.
TEST(KsStringAllocationFailureTest, EveryGrowingOperationLeavesTheStringUnchanged) {
    struct Operation {
        const char* name;
        void (*apply)(KsString&);
    };
    const Operation operations[] = {
        {"assign", [](KsString& s) { s = "a much longer text than before"; }},
        {"append text", [](KsString& s) { s.append("x"); }},
        {"append char", [](KsString& s) { s.append('x'); }},
        {"stream", [](KsString& s) { s << 12; }},
        {"insertChar", [](KsString& s) { EXPECT_EQ(s.insertChar('x', 0), 0); }},
        {"grow", [](KsString& s) { EXPECT_EQ(s.grow(40), 0); }},
    };
    const std::string full = "abcdefghijklmno";
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        MessageRecorder recorder;
        AllocationFailureInjector injector;
        {
            KsString s(full.c_str());
            // Armed only now, so that the constructor gets its block and the operation's own
            // allocation is the one refused. The full 15-character block forces each operation to
            // ask for a new one.
            injector.failNth(1);
            op.apply(s);
            EXPECT_EQ(std::string(s.str()), full);
            EXPECT_EQ(s.len(), full.size());
            EXPECT_TRUE(recorder.onlyOutOfMemory(1));
        }
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

TEST(KsStringAllocationFailureTest, ConstructorWithoutMemoryGivesAnEmptyString) {
    MessageRecorder recorder;
    AllocationFailureInjector injector(1);
    KsString s("text");
    EXPECT_EQ(s.len(), 0);
    EXPECT_STREQ(s.str(), "");
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(KsStringThreadTest, ScratchCharacterWritesFromManyThreadsAreSafe) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            KsString s("abc");
            for (int i = 0; i < 2000; ++i) {
                // Indexes 10 to 14, and 4 below, all lie past the terminator at 3 and reach the
                // scratch character. Reading back the thread's own letter works reliably only if
                // each thread has a separate one.
                s[static_cast<std::uint16_t>(10 + i % 5)] = static_cast<char>('a' + t);
                EXPECT_EQ(s[4], static_cast<char>('a' + t)) << "each thread sees its own writes";
            }
            EXPECT_STREQ(s.str(), "abc");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// A string whose str() is a text of its own, shorter than the stored length: the
// three-byte "ab" in a block of exactly that size, so a read past it is caught by
// the sanitizer build.
class ShortView : public KsString {
  public:
    // The base stores 26 letters while str() and len() report the 2-letter view, so a base method
    // that used the stored text or length directly would give a different answer from one that
    // goes through the virtual calls.
    ShortView() : KsString("abcdefghijklmnopqrstuvwxyz"), view(new char[3]{'a', 'b', '\0'}) {}
    ~ShortView() override { delete[] view; }
    // A member-wise copy would leave two objects deleting the same view.
    ShortView(const ShortView&) = delete;
    ShortView& operator=(const ShortView&) = delete;
    const char* str() const override { return view; }
    std::uint16_t len() const override { return 2; }

  private:
    char* view;
};

TEST(KsStringDerivedTextTest, SearchesAndIndexingStayInsideAShorterText) {
    ShortView s;
    EXPECT_EQ(&s[1], s.str() + 1);
    EXPECT_EQ(&s[2], s.str() + 2) << "the terminator is inside the text";
    // 3 is the first index past the view's terminator. 25 and 26 are the last letter and the
    // terminator of the stored text, so they would be accepted if the stored length were the
    // bound.
    for (std::uint16_t index : {3, 10, 25, 26}) {
        SCOPED_TRACE(index);
        char& outside = s[index];
        EXPECT_FALSE(&outside >= s.str() && &outside < s.str() + 3);
    }
    EXPECT_EQ(s.findChar('b', 0), 1);
    EXPECT_EQ(s.findChar('z', 0), -1) << "the stored text beyond the view is not searched";
    EXPECT_EQ(s.findChar('a', 5), -1);
    EXPECT_EQ(s.findCharRev('a', 0), 0);
    EXPECT_EQ(s.findCharRev('\0', 1), 2);
    // A start past the terminator at 2 gives -1. The stored text has y at index 24, so searching
    // it from 20 would have found a match.
    EXPECT_EQ(s.findCharRev('b', 3), -1);
    EXPECT_EQ(s.findCharRev('y', 20), -1);
}

// A client class that overrides only str(), as KsNlsStr does: its text is its own,
// whatever the stored text and len() say. The text lies in a block of exactly its
// size, so a read past its NUL is caught by the sanitizer build.
class OwnText : public KsString {
  public:
    OwnText(const char* stored, const char* own)
        : KsString(stored), text(new char[std::strlen(own) + 1]) {
        std::strcpy(text, own);
    }
    ~OwnText() override { delete[] text; }
    OwnText(const OwnText&) = delete;
    OwnText& operator=(const OwnText&) = delete;
    const char* str() const override { return text; }

  private:
    char* text;
};

struct OwnTextCase {
    const char* name;
    const char* stored;  // the stored text; its length is what len() gives
};

void PrintTo(const OwnTextCase& c, std::ostream* os) {
    *os << c.name;
}

class KsStringOwnTextTest : public testing::TestWithParam<OwnTextCase> {};

TEST_P(KsStringOwnTextTest, ComparesAndCopiesTheWholeTextOfStr) {
    const OwnText source(GetParam().stored, "Hello");
    EXPECT_EQ(source == "hello", 1);
    EXPECT_EQ(source == "HELLO", 1);
    EXPECT_EQ(source == "h", 0);
    EXPECT_EQ(source == "Hell", 0);
    EXPECT_EQ(source == "Hello!", 0);
    EXPECT_EQ(source == "", 0);

    const KsString copied(source);
    EXPECT_STREQ(copied.str(), "Hello");
    EXPECT_EQ(copied.len(), 5);
    KsString assigned("something else");
    assigned = source;
    EXPECT_STREQ(assigned.str(), "Hello");
    EXPECT_EQ(assigned.len(), 5);
    KsBufferString tokens("x", ',');
    tokens = static_cast<const KsString&>(source);
    EXPECT_STREQ(tokens.str(), "Hello");
}

INSTANTIATE_TEST_SUITE_P(Cases, KsStringOwnTextTest,
                         testing::Values(OwnTextCase{"NothingStored", nullptr},
                                         OwnTextCase{"ShorterStored", "ab"},
                                         OwnTextCase{"LongerStored", "abcdefghijklmnop"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KsStringDerivedTextTest, FindCharRevSearchesTheWholeTextFromTheStart) {
    // Searches start only inside the stored length (here 2), but the backward
    // search takes the text of str() from there to its NUL.
    const OwnText s("ab", "Hello");
    EXPECT_EQ(s.findCharRev('l', 0), 3);
    EXPECT_EQ(s.findCharRev('o', 1), 4);
    EXPECT_EQ(s.findCharRev('\0', 0), 5);
    EXPECT_EQ(s.findChar('l', 0), -1) << "findChar stays bounded by the length";
}

}  // namespace
