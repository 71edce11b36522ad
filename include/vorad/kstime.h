// SPDX-License-Identifier: MIT
/// @file
/// Time and date values: a moment that compares and formats, and a date that
/// compares by calendar day.
#ifndef VORAD_KSTIME_H
#define VORAD_KSTIME_H

#include <cstdint>
#include <ctime>

#include "vorad/ksobject.h"
#include "vorad/ksstring.h"

/// One moment: the calendar time at which the object was made or last reset, kept
/// as a count of seconds and as broken-down local time.
///
/// Invariant: the broken-down fields describe the time value in the local time zone
/// (TZ) that was in effect when they were set. The year field is 16 bits wide, so a
/// time value whose local year lies outside -30868..34667 keeps its exact seconds
/// while its fields describe the nearest moment inside that range. Every zone
/// offset TZ allows (up to 24:59:59 either side of UTC) is exact up to both ends.
///
/// Copying is allowed and copies the value exactly; nothing is recomputed.
class VORAD_API KsTime : public KsObject {
  public:
    /// The current time, read through reset().
    KsTime();
    /// Copies the value and the fields exactly.
    KsTime(const KsTime& other) = default;
    /// Copies the value and the fields exactly.
    KsTime& operator=(const KsTime& other) = default;
    ~KsTime() override;

    /// Negative, 0 or positive as this time is earlier than, equal to or later than
    /// `other`, looking at the time values only. The result is the difference in
    /// seconds when it lies in -32768..32767, otherwise -32768 or 32767 by its sign.
    virtual std::int16_t compare(const KsTime& other) const;

    /// Sets the value to the current time, read from the clock installed with
    /// ksSetClock, and its fields to that time in the current TZ.
    virtual void reset();

    /// Formats the broken-down fields with strftime's conversions and assigns the
    /// text to `target`, which it returns. The text is the first 199 characters of
    /// the full output however long that is; an empty or null pattern gives "". \%z
    /// and \%Z describe the zone in effect when format runs. If `target` cannot grow,
    /// it keeps its text and the out-of-memory box is shown.
    KsString& format(KsString& target, const char* pattern) const;

  private:
    friend class KsDate;

    std::time_t timeValue;  ///< seconds since 1970-01-01 00:00:00 UTC
    /// The nine fields of struct tm, as localtime gives them for timeValue.
    std::int16_t second;          ///< 0 to 60
    std::int16_t minute;          ///< 0 to 59
    std::int16_t hour;            ///< 0 to 23
    std::int16_t monthDay;        ///< 1 to 31
    std::int16_t month;           ///< 0 to 11, 0 = January
    std::int16_t year;            ///< years since 1900
    std::int16_t weekDay;         ///< 0 to 6, 0 = Sunday
    std::int16_t yearDay;         ///< 0 to 365
    std::int16_t daylightSaving;  ///< tm_isdst: positive when daylight-saving time
};

/// A KsTime that compares by calendar date only: year, then month, then day of the
/// month, of the stored local fields. It holds the full moment and formats it like a
/// KsTime. Copying is allowed, from a KsDate or any KsTime, and copies exactly.
///
/// Overloads: date.compare(otherDate) and date.compare(time) both compare dates;
/// so does compare(const KsTime&) called through a KsTime reference to a KsDate.
class VORAD_API KsDate : public KsTime {
  public:
    /// The current time, as KsTime().
    KsDate();
    /// @{
    /// A copy of the other time's value and fields.
    KsDate(const KsDate& other);
    KsDate(const KsTime& other);
    /// @}
    ~KsDate() override;

    /// @{
    /// Copy the other object's time value and all nine fields; return this date.
    KsDate& operator=(const KsDate& other);
    KsDate& operator=(const KsTime& other);
    /// @}

    /// Compares this date with the date of `other`; its time of day is ignored.
    /// Goes through compare(const KsDate&), so an override of that one applies.
    std::int16_t compare(const KsTime& other) const override;

    /// The difference in the first of year, month and day of the month that
    /// differs (0 when all three agree): negative when this date is earlier. A year
    /// difference beyond -32768..32767 gives -32768 or 32767 by its sign.
    virtual std::int16_t compare(const KsDate& other) const;
};

#endif  // VORAD_KSTIME_H
