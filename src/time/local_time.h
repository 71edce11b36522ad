// SPDX-License-Identifier: MIT
// Conversion of a time value to broken-down local time.
#ifndef VORAD_SRC_TIME_LOCAL_TIME_H
#define VORAD_SRC_TIME_LOCAL_TIME_H

#include <ctime>

namespace vorad::detail {

// `value` in the local time zone that TZ gives now (re-read on every call). A value
// whose local year falls outside what a 16-bit tm_year holds (-30868..34667) is
// converted as the nearest moment inside that range; any offset TZ allows (up to
// 24:59:59 either way) is exact up to both ends of it. Thread-safe.
std::tm localTimeOf(std::time_t value);

}  // namespace vorad::detail

#endif  // VORAD_SRC_TIME_LOCAL_TIME_H
