// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "time_fixture.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;
using vorad::test::TimeTest;
using vorad::test::utc;

// Checks what KsTime::format() assigns to a KsString: the text strftime makes of the value's local
// fields, cut to its first 199 characters. Most tests format one fixed moment, held by the fixture
// class, and compare the result with a literal, with a long text built by repetition, or with
// strftime's own output from a very large buffer. The last tests count or refuse allocations to
// see what the call needs and what the target holds when it cannot grow.
constexpr std::size_t kLongestText = 199;
// Tuesday 2023-11-14 22:13:20 UTC.
const std::time_t kMoment = utc(2023, 11, 14, 22, 13, 20);
// This is 24 characters long, so eight copies (192) stay within the limit and nine (216) pass it.
constexpr const char* kMomentAsC = "Tue Nov 14 22:13:20 2023";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// What the C library makes of `pattern` for local time when given all the room it
// needs.
std::string strftimeWithRoom(const char* pattern, std::time_t moment) {
    // localtime_r is not required to reread TZ, so the zone must already be in force when this is
    // called.
    std::tm fields{};
    localtime_r(&moment, &fields);
    // 4 MiB holds the widest pattern used here, a million characters. With too little room
    // strftime returns 0, and the expected text would wrongly come out empty.
    std::vector<char> room(4 << 20);
    const std::size_t made = std::strftime(room.data(), room.size(), pattern, &fields);
    return std::string(room.data(), made);
}

class FormatTest : public TimeTest {
  protected:
    void SetUp() override {
        TimeTest::SetUp();
        // Made after the base class's set-up, so the value is built in the state that leaves
        // behind.
        value = timeAt(kMoment);
    }

    // This initial value is built before SetUp() runs and is replaced there.
    KsTime value = KsTime();
};

TEST_F(FormatTest, ReturnsTheStringItWasGiven) {
    KsString target("old");
    // Comparing addresses shows that the result is the target itself and not an equal copy.
    EXPECT_EQ(&value.format(target, "%Y"), &target);
    EXPECT_STREQ(target.str(), "2023");
}

TEST_F(FormatTest, EmptyOrNullPatternAssignsTheEmptyString) {
    // The cast gives both elements the type const char*; with a bare nullptr the list's element
    // type could not be deduced.
    for (const char* pattern : {"", static_cast<const char*>(nullptr)}) {
        // Starts with text, so a call that left the target alone would fail.
        KsString target("previous text");
        value.format(target, pattern);
        EXPECT_STREQ(target.str(), "");
        EXPECT_EQ(target.len(), 0);
    }
}

struct PatternCase {
    const char* name;
    const char* pattern;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PatternCase.
void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << c.name << " \"" << c.pattern << '"';
}

class FormatPatternTest : public FormatTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(FormatPatternTest, GivesTheConversionsOfStrftime) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(formatted(value, c.pattern), c.expected);
}

// The day number 318 is the 304 days from January to October plus 14. The lambda's names become
// part of the test names, so each must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatPatternTest,
    ::testing::Values(
        PatternCase{"Date", "%Y-%m-%d", "2023-11-14"}, PatternCase{"Clock", "%H:%M:%S", "22:13:20"},
        PatternCase{"LiteralsAround", "at %I:%M %p!", "at 10:13 PM!"},
        PatternCase{"Names", "%A %B", "Tuesday November"},
        PatternCase{"DayNumbers", "%j %w %e", "318 2 14"}, PatternCase{"Percent", "100%%", "100%"},
        PatternCase{"Preferred", "%c", kMomentAsC}, PatternCase{"Zone", "%Z %z", "UTC +0000"},
        PatternCase{"LiteralOnly", "no conversions", "no conversions"}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

struct LengthCase {
    const char* name;
    std::string pattern;
    std::string fullText;
};

// Gives only the length, because the longest text has 240,000 characters.
void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name << " (" << c.fullText.size() << " characters in full)";
}

class FormatLengthTest : public FormatTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FormatLengthTest, AssignsAtMostTheFirst199Characters) {
    const LengthCase& c = GetParam();
    KsString target;
    value.format(target, c.pattern.c_str());
    // substr() stops at the end of a shorter text, so the same line serves cases below and above
    // the limit.
    EXPECT_EQ(std::string(target.str()), c.fullText.substr(0, kLongestText));
    EXPECT_EQ(target.len(), std::min(c.fullText.size(), kLongestText));
}

// The literals step over the limit at 198, 199 and 200. In ConversionCrossesTheEnd, 197 letters
// plus "2023" make 201 characters, so the result ends in "20": a conversion may be cut in the
// middle. Years250 makes 50 * 5 + 4 = 254 characters.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FormatLengthTest,
    ::testing::Values(
        LengthCase{"Literal198", std::string(198, 'a'), std::string(198, 'a')},
        LengthCase{"Literal199", std::string(199, 'b'), std::string(199, 'b')},
        LengthCase{"Literal200", std::string(200, 'c'), std::string(200, 'c')},
        LengthCase{"Literal250", std::string(250, 'd'), std::string(250, 'd')},
        LengthCase{"Years250", repeated("%Y-", 50) + "%Y", repeated("2023-", 50) + "2023"},
        LengthCase{"ConversionCrossesTheEnd", std::string(197, 'e') + "%Y",
                   std::string(197, 'e') + "2023"},
        LengthCase{"ManyPreferred", repeated("%c", 10000), repeated(kMomentAsC, 10000)},
        LengthCase{"MixedLong", repeated("[%H:%M] %A ", 20), repeated("[22:13] Tuesday ", 20)}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Field widths and malformed conversions are the C library's business: whatever it
// makes of them, the result is the first 199 characters of that.
class FormatLikeTheCLibraryTest : public FormatTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(FormatLikeTheCLibraryTest, GivesThePrefixOfItsFullOutput) {
    const char* pattern = GetParam();
    // The expectation is computed at run time because C libraries differ in what they make of
    // malformed conversions such as "%5" or "%E".
    EXPECT_EQ(formatted(value, pattern), strftimeWithRoom(pattern, kMoment).substr(0, kLongestText))
        << pattern;
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatLikeTheCLibraryTest,
                         ::testing::Values("%10Y", "%1000000Y", "%-1000000d", "%_300000c", "%0401H",
                                           "x%400Yy", "%^a %#Z", "%5%", "%5", "%E", "ab%", "%EEY",
                                           "%Ec %Ox %OH",
                                           "%^#_____________________________________a",
                                           // long unknown and unfinished conversions
                                           "x%0000000000000000000000000000000000000000",
                                           "x%0000000000000000000000000000000000000000q",
                                           "x%^####################--------------------q",
                                           "%----------------------------------------10q",
                                           "%_________________________________________300q",
                                           "%0500q", "%20EEEq",
                                           "%^########################################E",
                                           "%0000000000000000000000000000005O"));

TEST_F(FormatTest, NeedsNoMemoryBeyondTheTargetsBlock) {
    AllocationFailureInjector injector;
    KsString target;
    // In full this would be 1000 * (24 + 1,000,000) characters, over a billion. The one allocation
    // expected below is the target's block, which leaves none for an intermediate buffer.
    const std::string pattern = repeated("%c%1000000Y", 1000);
    value.format(target, pattern.c_str());
    EXPECT_EQ(target.len(), kLongestText);
    EXPECT_EQ(injector.allocations(), 1u);
}

TEST_F(FormatTest, TargetThatCannotGrowKeepsItsText) {
    KsString target("kept");
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    // Refusal starts only after the target has its first block, so it is the growth to 100
    // characters that fails.
    injector.failAll(true);
    KsString& result = value.format(target, std::string(100, 'x').c_str());
    EXPECT_EQ(&result, &target);
    EXPECT_STREQ(target.str(), "kept");
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
}

}  // namespace
