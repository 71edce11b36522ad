#include "time/local_time.h"

#include <algorithm>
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
// The years a 16-bit tm_year (years since 1900) can hold.
constexpr std::int64_t kFirstYear = 1900 - 32768;
constexpr std::int64_t kLastYear = 1900 + 32767;
// Time values whose local date surely lies in those years: two days' margin covers
// any zone offset.
constexpr std::time_t kEarliestConvertible = (daysFromCivil(kFirstYear, 1, 1) + 2) * kSecondsPerDay;
constexpr std::time_t kLatestConvertible =
    (daysFromCivil(kLastYear + 1, 1, 1) - 2) * kSecondsPerDay - 1;

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(2000, 3, 1) == 11017);

}  // namespace

std::tm localTimeOf(std::time_t value) {
    // localtime_r need not look at TZ again; tzset makes it do so.
    tzset();
    const std::time_t convertible = std::clamp(value, kEarliestConvertible, kLatestConvertible);
    std::tm local{};
    if (localtime_r(&convertible, &local) == nullptr) {
        local = std::tm{};
        local.tm_mday = 1;
    }
    return local;
}

}  // namespace vorad::detail
