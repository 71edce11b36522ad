// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <ostream>

#include "time_fixture.h"

namespace {

using vorad::test::kEasternZone;
using vorad::test::kUtcZone;
using vorad::test::TimeTest;
using vorad::test::utc;

// Checks KsDate's comparison, which goes by local calendar day where KsTime's goes by seconds. The
// result is the difference in the first field that differs, taking year, month and day in that
// order, so it is not a count of days. The parameterised suite sends each pair through both
// overloads, directly and through a KsTime reference, and then swaps the operands. Single tests
// cover copying, the default value and the ends of the year range, and RecordingDate shows which
// overload a call finally reaches.
struct DateCase {
    const char* name;
    const char* zone;
    std::time_t self;
    std::time_t other;
    std::int16_t expected;
};

// The zone is named because it can decide the result: the two leap day evening cases use the same
// moments and expect 0 in one zone and 1 in the other.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name << " in " << c.zone;
}

class DateCompareTest : public TimeTest, public ::testing::WithParamInterface<DateCase> {};

// Every way of reaching the comparison gives the date rule: the KsDate overload,
// the KsTime overload, and both through a KsTime reference.
TEST_P(DateCompareTest, ComparesYearThenMonthThenDay) {
    const DateCase& c = GetParam();
    // The zone must be set before the values are made, since their fields are worked out then and
    // do not follow a later change.
    useZone(c.zone);
    const KsDate self = dateAt(c.self);
    const KsDate otherDate = dateAt(c.other);
    const KsTime otherTime = timeAt(c.other);
    const KsTime& selfAsTime = self;
    EXPECT_EQ(self.compare(otherDate), c.expected);
    EXPECT_EQ(self.compare(otherTime), c.expected);
    EXPECT_EQ(selfAsTime.compare(otherTime), c.expected);
    EXPECT_EQ(selfAsTime.compare(otherDate), c.expected);
    // Plain negation holds for the small results listed here. It would not for the clamped
    // extremes, 32767 and -32768, which have their own test.
    EXPECT_EQ(otherDate.compare(self), -c.expected);
}

// In MonthsOutweighDays the years are equal and the months give 3 - 1 = 2, although the dates are
// 30 days apart. DecemberToJanuaryYearsLater stops at the years, 2023 - 2026 = -3. In
// EasternLateEveningIsTheDayBefore, 03:00 UTC is 22:00 on 31 December 2023 in the zone, so the
// years already differ and the result is -1.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateCompareTest,
    ::testing::Values(
        DateCase{"SameMoment", kUtcZone, utc(2024, 5, 6, 7), utc(2024, 5, 6, 7), 0},
        DateCase{"SameDayAnyTime", kUtcZone, utc(2024, 5, 6), utc(2024, 5, 6, 23, 59, 59), 0},
        DateCase{"DaysApart", kUtcZone, utc(2024, 1, 5, 23), utc(2024, 1, 20, 1), -15},
        DateCase{"AcrossMonthEnd", kUtcZone, utc(2024, 1, 31, 23, 59, 59), utc(2024, 2, 1), -1},
        DateCase{"LeapDayToMarch", kUtcZone, utc(2024, 2, 29, 12), utc(2024, 3, 1, 12), -1},
        DateCase{"MonthsOutweighDays", kUtcZone, utc(2024, 3, 1), utc(2024, 1, 31), 2},
        DateCase{"DecemberToJanuary", kUtcZone, utc(2023, 12, 31, 23, 59, 59), utc(2024, 1, 1), -1},
        DateCase{"DecemberToJanuaryYearsLater", kUtcZone, utc(2023, 12, 1), utc(2026, 1, 1), -3},
        DateCase{"After2038", kUtcZone, utc(2038, 1, 19, 3, 14, 8), utc(2038, 1, 20), -1},
        DateCase{"Year2100HasNoLeapDay", kUtcZone, utc(2100, 2, 28), utc(2100, 3, 1), -1},
        DateCase{"EasternLateEveningIsTheDayBefore", kEasternZone, utc(2024, 1, 1, 3),
                 utc(2024, 1, 1, 12), -1},
        DateCase{"EasternLeapDayEvening", kEasternZone, utc(2024, 3, 1, 2), utc(2024, 2, 29, 15),
                 0},
        DateCase{"UtcLeapDayEvening", kUtcZone, utc(2024, 3, 1, 2), utc(2024, 2, 29, 15), 1}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return info.param.name; });

TEST_F(TimeTest, TimeComparesSecondsWhereADateComparesDays) {
    const KsTime beforeMidnight = timeAt(utc(2023, 12, 31, 23, 59, 55));
    const KsDate afterMidnight = dateAt(utc(2024, 1, 1, 0, 0, 5));
    // The object on the left picks the rule. The moments are 10 seconds apart, so the time answers
    // -10, while the date sees 2024 against 2023 and answers 1.
    EXPECT_EQ(beforeMidnight.compare(afterMidnight), -10);
    EXPECT_EQ(afterMidnight.compare(beforeMidnight), 1);
}

TEST_F(TimeTest, DateCopiedFromATimeMatchesEveryTimeOfThatDay) {
    const KsTime noon = timeAt(utc(2024, 6, 15, 12));
    const KsDate date(noon);
    EXPECT_EQ(date.compare(noon), 0);
    for (std::time_t moment : {utc(2024, 6, 15), utc(2024, 6, 15, 23, 59, 59)}) {
        EXPECT_EQ(date.compare(timeAt(moment)), 0);
    }
    EXPECT_EQ(date.compare(timeAt(utc(2024, 6, 16))), -1);
}

// Each way of copying takes the time value and all nine fields as they stand.
TEST_F(TimeTest, DateCopiesTakeTheValueAndFieldsUnchanged) {
    constexpr const char* kAllFields = "%Y-%m-%d %H:%M:%S %w %j";
    const KsTime sourceTime = timeAt(utc(2024, 7, 4, 5, 6, 7));
    const KsDate sourceDate(sourceTime);
    const KsDate fromDate(sourceDate);
    // Starts at the epoch, so an assignment that did nothing would show.
    KsDate assignedTime = dateAt(0);
    assignedTime = sourceTime;
    KsDate assignedDate = dateAt(0);
    assignedDate = sourceDate;
    // Done after the copying: fields worked out afresh would now read 01:06:07, four hours behind
    // UTC.
    useZone(kEasternZone);  // nothing is recomputed
    for (const KsDate* copy : std::initializer_list<const KsDate*>{&sourceDate, &fromDate,
                                                                   &assignedTime, &assignedDate}) {
        EXPECT_EQ(formatted(*copy, kAllFields), "2024-07-04 05:06:07 4 186");
        // The time is on the left so that seconds are compared; a date there would accept any
        // moment of the same day.
        EXPECT_EQ(sourceTime.compare(*copy), 0) << "the exact time value is copied";
    }
}

TEST_F(TimeTest, DefaultDateReadsTheClock) {
    setNow(utc(2031, 8, 9, 10, 11, 12));
    const KsDate date;
    EXPECT_EQ(formatted(date, "%Y-%m-%d %H:%M:%S"), "2031-08-09 10:11:12");
}

TEST_F(TimeTest, YearsFarApartKeepTheirSign) {
    const KsDate latest = dateAt(std::numeric_limits<std::time_t>::max());
    const KsDate earliest = dateAt(std::numeric_limits<std::time_t>::min());
    // The years are held at 34667 and -30868, which are 65535 apart. Cut to 16 bits, that
    // difference would turn into -1 and reverse the order, so it has to be clamped.
    EXPECT_EQ(latest.compare(earliest), 32767);
    EXPECT_EQ(earliest.compare(latest), -32768);
}

TEST_F(TimeTest, DatesADayApartAtTheEndsOfTheYearRangeDiffer) {
    // One day after the first moment is the last second of year 34667, and one day after the
    // second is 2 January of the first year. Both pairs stay inside the range, so neither date is
    // clamped onto the other.
    const std::time_t firsts[] = {utc(34667, 12, 30, 23, 59, 59), utc(-30868, 1, 1, 12)};
    for (const std::time_t first : firsts) {
        const KsDate earlier = dateAt(first);
        const KsDate later = dateAt(first + 86400);
        EXPECT_EQ(earlier.compare(later), -1) << formatted(earlier, "%Y-%m-%d");
        EXPECT_EQ(later.compare(earlier), 1) << formatted(later, "%Y-%m-%d");
    }
}

// Records which date its date comparison was handed.
class RecordingDate : public KsDate {
  public:
    using KsDate::compare;
    explicit RecordingDate(const KsTime& moment) : KsDate(moment) {}

    // Overriding one overload hides the inherited others from calls on this class; the
    // using-declaration above keeps the KsTime overload reachable.
    std::int16_t compare(const KsDate& other) const override {
        ++calls;
        lastOther = &other;
        // The qualified call bypasses virtual dispatch; an unqualified one would come back here
        // without end.
        return KsDate::compare(other);
    }

    mutable int calls = 0;
    // Good only for comparing addresses: for a time argument it points to a temporary copy that
    // may be gone once the call returns.
    mutable const KsDate* lastOther = nullptr;
};

TEST_F(TimeTest, OverloadsResolveToTheDateComparison) {
    const KsTime moment = timeAt(utc(2024, 1, 2));
    RecordingDate recording(moment);
    const KsDate otherDate = dateAt(utc(2024, 1, 1));
    const KsTime otherTime = timeAt(utc(2024, 1, 1));

    EXPECT_EQ(recording.compare(otherDate), 1);
    EXPECT_EQ(recording.lastOther, &otherDate) << "a date argument takes the date overload";

    EXPECT_EQ(recording.compare(otherTime), 1);
    EXPECT_EQ(recording.calls, 2) << "a time argument goes through the date comparison";
    EXPECT_NE(recording.lastOther, &otherDate);

    // Through this reference the date argument is taken as a KsTime. The call still ends in
    // RecordingDate's override, but with a date made from the argument, hence the different
    // address.
    const KsTime& asTime = recording;
    EXPECT_EQ(asTime.compare(otherDate), 1);
    EXPECT_EQ(recording.calls, 3) << "through a KsTime reference too";
    EXPECT_NE(recording.lastOther, &otherDate) << "as a copy of the other time";
}

}  // namespace
