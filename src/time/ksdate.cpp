// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstdint>
#include <limits>

#include "vorad/kstime.h"

// Compares moments by calendar day alone, using the year, month and day fields that KsTime holds,
// and leaves copying and assignment to KsTime. A plain KsTime is first made into a KsDate, so both
// compare overloads end in one test that goes from year to month to day.
KsDate::KsDate() = default;

KsDate::KsDate(const KsDate& other) = default;

KsDate::KsDate(const KsTime& other) : KsTime(other) {}

KsDate::~KsDate() = default;

KsDate& KsDate::operator=(const KsDate& other) {
    KsTime::operator=(other);
    return *this;
}

KsDate& KsDate::operator=(const KsTime& other) {
    KsTime::operator=(other);
    return *this;
}

std::int16_t KsDate::compare(const KsTime& other) const {
    return compare(KsDate(other));
}

std::int16_t KsDate::compare(const KsDate& other) const {
    if (year != other.year) {
        // Years far apart would wrap a 16-bit subtraction and flip the sign.
        const std::int32_t years = std::int32_t{year} - other.year;
        return static_cast<std::int16_t>(
            std::clamp<std::int32_t>(years, std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max()));
    }
    // Fields below the first difference do not count: 31 January against 1 February of the same
    // year gives -1, not 30.
    if (month != other.month) {
        return static_cast<std::int16_t>(month - other.month);
    }
    return static_cast<std::int16_t>(monthDay - other.monthDay);
}
