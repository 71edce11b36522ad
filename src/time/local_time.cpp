// SPDX-License-Identifier: MIT
#include "time/local_time.h"

#include <cstdint>

namespace vorad::detail {
namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

constexpr std::int64_t kSecondsPerDay = 86400;
// The years a 16-bit tm_year (years since 1900) can hold, as tm_year values.
constexpr int kFirstTmYear = -32768;
constexpr int kLastTmYear = 32767;
// The first and last UTC seconds of those years.
constexpr std::time_t kFirstUtcSecond = daysFromCivil(1900 + kFirstTmYear, 1, 1) * kSecondsPerDay;
constexpr std::time_t kLastUtcSecond =
    daysFromCivil(1900 + kLastTmYear + 1, 1, 1) * kSecondsPerDay - 1;
// The widest offset from UTC a zone can have: POSIX TZ allows up to 24:59:59 either
// way, for standard and daylight-saving time alike.
constexpr std::time_t kWidestZoneOffset = 24 * 3600 + 59 * 60 + 59;
// Step inwards from the range's end when the zone's offset changes there.
constexpr std::time_t kStep = 3600;

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);

bool convert(std::time_t value, std::tm& local) {
    return localtime_r(&value, &local) != nullptr;
}

}  // namespace

std::tm localTimeOf(std::time_t value) {
    // localtime_r need not look at TZ again; tzset makes it do so.
    tzset();
    std::tm local{};
    // Outside the years a 16-bit year holds, the nearest moment inside them is
    // converted: the range's last (first) UTC second moved by the zone's offset,
    // then stepped inwards while the local year is still outside (an offset that
    // changes there). A value further out than any offset can reach is first
    // brought that close, so that localtime_r can convert it; every value whose
    // local year may lie inside the range is converted as it is.
    if (value > kLastUtcSecond + kWidestZoneOffset) {
        value = kLastUtcSecond + kWidestZoneOffset + 1;
    } else if (value < kFirstUtcSecond - kWidestZoneOffset) {
        value = kFirstUtcSecond - kWidestZoneOffset - 1;
    }
    bool converted = convert(value, local);
    if (converted && local.tm_year > kLastTmYear) {
        value = kLastUtcSecond - local.tm_gmtoff;
        while ((converted = convert(value, local)) && local.tm_year > kLastTmYear) {
            value -= kStep;
        }
    } else if (converted && local.tm_year < kFirstTmYear) {
        value = kFirstUtcSecond - local.tm_gmtoff;
        while ((converted = convert(value, local)) && local.tm_year < kFirstTmYear) {
            value += kStep;
        }
    }
    if (!converted) {
        local = std::tm{};
        local.tm_mday = 1;
    }
    return local;
}

}  // namespace vorad::detail
