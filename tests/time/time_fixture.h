// SPDX-License-Identifier: MIT
// Shared set-up for the time tests: a fixed local time zone and a clock that
// reports chosen moments, both restored after each test.
#ifndef VORAD_TESTS_TIME_TIME_FIXTURE_H
#define VORAD_TESTS_TIME_TIME_FIXTURE_H

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "vorad/vorad.h"

namespace vorad::test {

// Seconds since the epoch of a UTC date and time.
inline std::time_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

// Eastern time with explicit rules, so the result does not depend on the zone files.
constexpr const char* kEasternZone = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kUtcZone = "UTC0";

class TimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) {
            savedZone = zone;
        }
        useZone(kUtcZone);
    }

    void TearDown() override {
        ksSetClock(nullptr);
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

    // Makes the library's clock report `moment` until the test ends.
    static void setNow(std::time_t moment) {
        now = moment;
        ksSetClock([] { return now; });
    }

    static KsTime timeAt(std::time_t moment) {
        setNow(moment);
        return KsTime();
    }

    static KsDate dateAt(std::time_t moment) {
        setNow(moment);
        return KsDate();
    }

    static std::string formatted(const KsTime& value, const char* pattern) {
        KsString text;
        return value.format(text, pattern).str();
    }

  private:
    static inline std::time_t now = 0;
    std::optional<std::string> savedZone;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_TIME_TIME_FIXTURE_H
