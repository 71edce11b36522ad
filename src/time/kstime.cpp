// SPDX-License-Identifier: MIT
#include "vorad/kstime.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/clock.h"
#include "time/local_time.h"
#include "time/time_format.h"

namespace {

// format's result holds at most this many bytes, its NUL included.
constexpr std::size_t kFormatBufferSize = 200;

}  // namespace

KsTime::KsTime() {
    reset();
}

KsTime::~KsTime() = default;

std::int16_t KsTime::compare(const KsTime& other) const {
    // The difference is taken in unsigned arithmetic: two 64-bit time values far
    // apart would overflow a signed subtraction.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int16_t>::max();
    if (timeValue >= other.timeValue) {
        const std::uint64_t ahead =
            static_cast<std::uint64_t>(timeValue) - static_cast<std::uint64_t>(other.timeValue);
        return static_cast<std::int16_t>(std::min(ahead, kLargest));
    }
    const std::uint64_t behind =
        static_cast<std::uint64_t>(other.timeValue) - static_cast<std::uint64_t>(timeValue);
    return static_cast<std::int16_t>(-static_cast<std::int32_t>(std::min(behind, kLargest + 1)));
}

void KsTime::reset() {
    timeValue = vorad::platform::currentTime();
    const std::tm local = vorad::detail::localTimeOf(timeValue);
    second = static_cast<std::int16_t>(local.tm_sec);
    minute = static_cast<std::int16_t>(local.tm_min);
    hour = static_cast<std::int16_t>(local.tm_hour);
    monthDay = static_cast<std::int16_t>(local.tm_mday);
    month = static_cast<std::int16_t>(local.tm_mon);
    year = static_cast<std::int16_t>(local.tm_year);
    weekDay = static_cast<std::int16_t>(local.tm_wday);
    yearDay = static_cast<std::int16_t>(local.tm_yday);
    daylightSaving = static_cast<std::int16_t>(local.tm_isdst);
}

KsString& KsTime::format(KsString& target, const char* pattern) const {
    char text[kFormatBufferSize];
    text[0] = '\0';
    if (pattern != nullptr && *pattern != '\0') {
        // The zone's offset and name (%z, %Z) are not among the stored fields; they
        // come from converting the time value again.
        std::tm when = vorad::detail::localTimeOf(timeValue);
        when.tm_sec = second;
        when.tm_min = minute;
        when.tm_hour = hour;
        when.tm_mday = monthDay;
        when.tm_mon = month;
        when.tm_year = year;
        when.tm_wday = weekDay;
        when.tm_yday = yearDay;
        when.tm_isdst = daylightSaving;
        vorad::detail::formatTimePrefix(text, sizeof text, pattern, when);
    }
    target = text;
    return target;
}
