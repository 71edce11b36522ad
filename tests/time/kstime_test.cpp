// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>

#include "alloc_failure.h"
#include "time_fixture.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::kEasternZone;
using vorad::test::kUtcZone;
using vorad::test::TimeTest;
using vorad::test::utc;

// Checks how KsTime and KsDate read the clock, break a moment into local fields, compare and
// allocate. Tests choose the moment through the fixture's fake clock and the zone through TZ, then
// look at the value only through format() and compare(). Both settings are process-wide, so a test
// sets the zone before it makes a value, and the fixture restores both afterwards. Two
// parameterised suites cover differences around the sixteen-bit limits and local times at the ends
// of the year range; a sweep against gmtime_r then checks moments near those ends that no table
// lists.
constexpr const char* kFullPattern = "%Y-%m-%d %H:%M:%S";

// The widest zone offsets POSIX TZ allows: 24:59:59 west and east of UTC.
constexpr std::time_t kWidestOffset = 24 * 3600 + 59 * 60 + 59;
// In a POSIX TZ rule a positive offset lies west of UTC, so the sign after the brackets is the
// reverse of the one in the name. The angle brackets let a name hold signs and digits, which is
// why %Z prints -2459 here.
constexpr const char* kWidestWestZone = "<-2459>24:59:59";
constexpr const char* kWidestEastZone = "<+2459>-24:59:59";

// The same object is read three times, so each new text comes from reset() alone. A clock value of
// -1 must count as the second before the epoch, although time() uses that number to report
// failure.
TEST_F(TimeTest, ResetReadsTheInstalledClock) {
    KsTime value = timeAt(utc(2023, 11, 14, 22, 13, 20));
    EXPECT_EQ(formatted(value, kFullPattern), "2023-11-14 22:13:20");
    setNow(utc(1971, 1, 1));
    value.reset();
    EXPECT_EQ(formatted(value, kFullPattern), "1971-01-01 00:00:00");
    setNow(-1);
    value.reset();
    EXPECT_EQ(formatted(value, kFullPattern), "1969-12-31 23:59:59");
}

// The value is made between two readings of the system clock, so its distance from the first is at
// least 0 and at most the gap between them. It has to be made before timeAt(before), which
// installs the fake clock again.
TEST_F(TimeTest, NullClockRestoresTheSystemTime) {
    setNow(utc(2000, 1, 1));
    ksSetClock(nullptr);
    const std::time_t before = std::time(nullptr);
    KsTime value;
    const std::time_t after = std::time(nullptr);
    const KsTime atBefore = timeAt(before);
    const std::int16_t elapsed = value.compare(atBefore);
    EXPECT_GE(elapsed, 0);
    EXPECT_LE(elapsed, after - before);
}

// Both values can fall within the same second, so the checks allow 0 as well as the expected sign.
TEST_F(TimeTest, TimesMadeOneAfterAnotherCompareInOrder) {
    ksSetClock(nullptr);
    KsTime first;
    KsTime second;
    EXPECT_LE(first.compare(second), 0);
    EXPECT_GE(second.compare(first), 0);
}

// `expected` is self minus other in seconds, limited to -32768..32767. `name` becomes part of the
// test's name, so it must be unique in the suite and hold no spaces or punctuation.
struct CompareCase {
    const char* name;
    std::time_t self;
    std::time_t other;
    std::int16_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompareCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

// TimeTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TimeCompareTest : public TimeTest, public ::testing::WithParamInterface<CompareCase> {};

// The shift is done in time_t, since 1 << 31 does not fit in a 32-bit int.
constexpr std::time_t k2038 = std::time_t{1} << 31;  // one past the largest 32-bit value
constexpr std::time_t kYear = 365 * 86400;
constexpr std::time_t kLatest = std::numeric_limits<std::time_t>::max();
constexpr std::time_t kEarliest = std::numeric_limits<std::time_t>::min();

// Making `other` moves the clock, so this also relies on `self` keeping the moment it was made
// with.
TEST_P(TimeCompareTest, GivesTheDifferenceClampedToSixteenBits) {
    const CompareCase& c = GetParam();
    const KsTime self = timeAt(c.self);
    const KsTime other = timeAt(c.other);
    EXPECT_EQ(self.compare(other), c.expected);
}

// The cases past the limits tell clamping from truncation: cut to sixteen bits, 40000 would become
// -25536 and 65536 would become 0, making the two times look equal. The extremes differ by 2^64 -
// 1 with a 64-bit time_t, so a plain subtraction would overflow, and wrapping would give -1 where
// 32767 is expected.
INSTANTIATE_TEST_SUITE_P(
    Differences, TimeCompareTest,
    ::testing::Values(CompareCase{"Equal", 1000, 1000, 0}, CompareCase{"Later", 1010, 1000, 10},
                      CompareCase{"Earlier", 1000, 1010, -10},
                      CompareCase{"LargestExact", 32767, 0, 32767},
                      CompareCase{"SmallestExact", 0, 32768, -32768},
                      CompareCase{"JustAboveClamps", 32768, 0, 32767},
                      CompareCase{"JustBelowClamps", 0, 32769, -32768},
                      CompareCase{"FortyThousandLater", 40000, 0, 32767},
                      CompareCase{"FortyThousandEarlier", 0, 40000, -32768},
                      CompareCase{"SixtyFiveKLater", 65536, 0, 32767},
                      CompareCase{"SixtyFiveKEarlier", 0, 65536, -32768},
                      CompareCase{"YearsLater", 30 * kYear, 0, 32767},
                      CompareCase{"YearsEarlier", 0, 30 * kYear, -32768},
                      CompareCase{"Across2038", k2038 + 5, k2038 - 5, 10},
                      CompareCase{"After2038", k2038 + 1, k2038, 1},
                      CompareCase{"Year2100AgainstEpoch", utc(2100, 1, 1), 0, 32767},
                      CompareCase{"EpochAgainstYear2100", 0, utc(2100, 1, 1), -32768},
                      CompareCase{"ExtremesLater", kLatest, kEarliest, 32767},
                      CompareCase{"ExtremesEarlier", kEarliest, kLatest, -32768}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

struct MomentCase {
    const char* name;
    std::time_t moment;
    const char* zone;
    const char* expected;  // under "%Y-%m-%d %H:%M:%S %a %j %Z %z"
};

void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.name;
}

class LocalFieldsTest : public TimeTest, public ::testing::WithParamInterface<MomentCase> {};

// The zone is set first because a value takes its local fields when it is made.
TEST_P(LocalFieldsTest, DescribeTheMomentInTheZone) {
    const MomentCase& c = GetParam();
    useZone(c.zone);
    const KsTime value = timeAt(c.moment);
    EXPECT_EQ(formatted(value, "%Y-%m-%d %H:%M:%S %a %j %Z %z"), c.expected);
}

// The years run from 1900 - 32768 = -30868 to 1900 + 32767 = 34667. The limit applies to local
// time, not UTC: 34668-01-01 04:59:59 UTC is still the last second of 34667 in Eastern time, and
// one second later the result stays there. For the widest zones, adding or subtracting
// kWidestOffset turns the wanted local time into UTC; WidestWestLastDay is thus already
// 34668-01-02 00:14:59 in UTC.
INSTANTIATE_TEST_SUITE_P(
    Moments, LocalFieldsTest,
    ::testing::Values(
        MomentCase{"Epoch", 0, kUtcZone, "1970-01-01 00:00:00 Thu 001 UTC +0000"},
        MomentCase{"Last32Bit", k2038 - 1, kUtcZone, "2038-01-19 03:14:07 Tue 019 UTC +0000"},
        MomentCase{"First64Bit", k2038, kUtcZone, "2038-01-19 03:14:08 Tue 019 UTC +0000"},
        MomentCase{"Year2100", utc(2100, 1, 1), kUtcZone, "2100-01-01 00:00:00 Fri 001 UTC +0000"},
        MomentCase{"Year9999", utc(9999, 12, 31, 23, 59, 59), kUtcZone,
                   "9999-12-31 23:59:59 Fri 365 UTC +0000"},
        MomentCase{"EasternWinterIsTheDayBefore", utc(2024, 1, 1, 3), kEasternZone,
                   "2023-12-31 22:00:00 Sun 365 EST -0500"},
        MomentCase{"EasternSummer", utc(2024, 7, 1, 12), kEasternZone,
                   "2024-07-01 08:00:00 Mon 183 EDT -0400"},
        MomentCase{"EasternAfter2038", utc(2040, 7, 1, 2), kEasternZone,
                   "2040-06-30 22:00:00 Sat 182 EDT -0400"},
        MomentCase{"LastSecondOfTheLastYear", utc(34667, 12, 31, 23, 59, 59), kUtcZone,
                   "34667-12-31 23:59:59 Tue 365 UTC +0000"},
        MomentCase{"NoonOfTheFirstYear", utc(-30868, 1, 1, 12), kUtcZone,
                   "-30868-01-01 12:00:00 Fri 001 UTC +0000"},
        MomentCase{"EasternLastYearAfterUtcEnds", utc(34668, 1, 1, 4, 59, 59), kEasternZone,
                   "34667-12-31 23:59:59 Tue 365 EST -0500"},
        MomentCase{"EasternPastTheLastYear", utc(34668, 1, 1, 5), kEasternZone,
                   "34667-12-31 23:59:59 Tue 365 EST -0500"},
        MomentCase{"UtcPastTheLastYear", utc(34668, 1, 1), kUtcZone,
                   "34667-12-31 23:59:59 Tue 365 UTC +0000"},
        MomentCase{"EasternFirstYear", utc(-30868, 1, 1, 5), kEasternZone,
                   "-30868-01-01 00:00:00 Fri 001 EST -0500"},
        MomentCase{"EasternBeforeTheFirstYear", utc(-30868, 1, 1, 4, 59, 59), kEasternZone,
                   "-30868-01-01 00:00:00 Fri 001 EST -0500"},
        // Local time a day and more behind UTC at the end of the range, ahead at its start.
        MomentCase{"WidestWestLastDay", utc(34667, 12, 31, 23, 15) + kWidestOffset, kWidestWestZone,
                   "34667-12-31 23:15:00 Tue 365 -2459 -2459"},
        MomentCase{"WidestWestLastSecond", utc(34667, 12, 31, 23, 59, 59) + kWidestOffset,
                   kWidestWestZone, "34667-12-31 23:59:59 Tue 365 -2459 -2459"},
        MomentCase{"WidestWestPastTheLastYear", utc(34668, 1, 1, 0, 30) + kWidestOffset,
                   kWidestWestZone, "34667-12-31 23:59:59 Tue 365 -2459 -2459"},
        MomentCase{"WidestWestFirstSecond", utc(-30868, 1, 1) + kWidestOffset, kWidestWestZone,
                   "-30868-01-01 00:00:00 Fri 001 -2459 -2459"},
        MomentCase{"WidestEastFirstDay", utc(-30868, 1, 1, 0, 45) - kWidestOffset, kWidestEastZone,
                   "-30868-01-01 00:45:00 Fri 001 +2459 +2459"},
        MomentCase{"WidestEastFirstSecond", utc(-30868, 1, 1) - kWidestOffset, kWidestEastZone,
                   "-30868-01-01 00:00:00 Fri 001 +2459 +2459"},
        MomentCase{"WidestEastBeforeTheFirstYear", utc(-30869, 12, 31, 23, 30) - kWidestOffset,
                   kWidestEastZone, "-30868-01-01 00:00:00 Fri 001 +2459 +2459"},
        MomentCase{"WidestEastLastSecond", utc(34667, 12, 31, 23, 59, 59) - kWidestOffset,
                   kWidestEastZone, "34667-12-31 23:59:59 Tue 365 +2459 +2459"}),
    [](const ::testing::TestParamInfo<MomentCase>& info) { return info.param.name; });

// The clock stays put, so the step from 03:00 to 22:00 the day before comes from the zone alone.
// TZ is set directly because useZone() would also call tzset() and hide whether reset() picks up
// the change.
TEST_F(TimeTest, ResetFollowsAChangeOfZone) {
    KsTime value = timeAt(utc(2024, 1, 1, 3));
    EXPECT_EQ(formatted(value, kFullPattern), "2024-01-01 03:00:00");
    setenv("TZ", kEasternZone, 1);  // the library itself notices the change
    value.reset();
    EXPECT_EQ(formatted(value, kFullPattern), "2023-12-31 22:00:00");
}

// `assigned` starts at another moment and leaves the clock at 0, so an assignment that read the
// clock again would show 1970.
TEST_F(TimeTest, CopiesKeepTheirFieldsWhenTheZoneChanges) {
    const KsTime original = timeAt(utc(2024, 1, 1, 3));
    KsTime copied(original);
    KsTime assigned = timeAt(0);
    assigned = original;
    useZone(kEasternZone);
    // The list type is spelled out because &original is a pointer to const and the others are not,
    // so it could not be deduced.
    for (const KsTime* value :
         std::initializer_list<const KsTime*>{&original, &copied, &assigned}) {
        EXPECT_EQ(formatted(*value, kFullPattern), "2024-01-01 03:00:00");
        EXPECT_EQ(value->compare(original), 0);
    }
}

// The years stop at the ends of the range instead of wrapping round, and the order of the two
// values survives.
TEST_F(TimeTest, ClockValuesBeyondTheSixteenBitYearStayOrdered) {
    const KsTime latest = timeAt(kLatest);
    const KsTime earliest = timeAt(kEarliest);
    EXPECT_EQ(formatted(latest, "%Y"), "34667");
    EXPECT_EQ(formatted(earliest, "%Y"), "-30868");
    EXPECT_EQ(latest.compare(earliest), 32767);
    EXPECT_EQ(earliest.compare(latest), -32768);
}

// Every moment within two days of either end of the year range, in fixed zones up
// to the widest offsets, against UTC fields moved by the offset (the range's first
// or last second for a moment whose local year lies outside it).
TEST_F(TimeTest, FixedZonesGiveTheirLocalTimeUpToTheEndsOfTheYearRange) {
    struct Zone {
        const char* rule;
        std::time_t offset;  // seconds east of UTC
    };
    // Each offset has the opposite sign to its rule: 12:30 in the rule is 45000 seconds west,
    // hence negative here.
    constexpr Zone kZones[] = {{kWidestWestZone, -kWidestOffset},
                               {kWidestEastZone, kWidestOffset},
                               {"<-1230>12:30", -(12 * 3600 + 30 * 60)},
                               {kUtcZone, 0}};
    const std::time_t first = utc(-30868, 1, 1);
    const std::time_t last = utc(34667, 12, 31, 23, 59, 59);
    // Two days exceed the widest offset of 89999 seconds, so in every zone the sweep crosses the
    // point where the local year leaves the range.
    constexpr std::time_t kReach = 2 * 86400;
    // The samples therefore drift through the seconds and minutes instead of hitting the same ones
    // each hour.
    constexpr std::time_t kStride = 97;  // not a divisor of an hour or a day
    for (const Zone& zone : kZones) {
        SCOPED_TRACE(zone.rule);
        useZone(zone.rule);
        for (std::time_t limit : {first, last}) {
            for (std::time_t moment = limit - kReach; moment <= limit + kReach; moment += kStride) {
                // The offset is added before limiting, as the range is one of local time. At
                // `last` itself, the widest east zone goes 89999 seconds beyond and comes back to
                // `last`, while the widest west zone stays inside and is not limited.
                const std::time_t local = std::min(std::max(moment + zone.offset, first), last);
                std::tm fields{};
                ASSERT_NE(gmtime_r(&local, &fields), nullptr);
                char expected[64];
                std::strftime(expected, sizeof expected, kFullPattern, &fields);
                // An ASSERT ends the test at the first mismatch, where an EXPECT could report
                // thousands; the trace adds the zone to the message.
                ASSERT_EQ(formatted(timeAt(moment), kFullPattern), expected)
                    << "UTC second " << moment;
            }
        }
    }
}

// Both classes are asked through a KsObject pointer and must give the root's own answers. The
// casts give the braced list a single element type.
TEST_F(TimeTest, AnswersTheRootClassInformation) {
    const KsTime value;
    const KsDate date;
    for (const KsObject* object :
         {static_cast<const KsObject*>(&value), static_cast<const KsObject*>(&date)}) {
        EXPECT_EQ(object->classId(), 0);
        EXPECT_STREQ(object->className(), "KsObject");
        EXPECT_EQ(object->classFlags(), 0);
    }
}

// A new expression yields null, skipping the constructor, only when the operator new it uses is
// declared not to throw. The last part deletes a KsDate through a KsTime pointer, which needs a
// virtual destructor, and then checks that no block is left.
TEST_F(TimeTest, NewExpressionYieldsNullOnExhaustion) {
    AllocationFailureInjector injector;
    injector.failAll(true);
    EXPECT_EQ(new KsTime, nullptr);
    EXPECT_EQ(new KsDate, nullptr);
    injector.failAll(false);
    KsTime* value = new KsDate;
    ASSERT_NE(value, nullptr);
    delete value;
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

}  // namespace
