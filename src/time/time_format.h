// SPDX-License-Identifier: MIT
// strftime with a bounded result: the first characters of the full output, however
// long the full output would be.
#ifndef VORAD_SRC_TIME_TIME_FORMAT_H
#define VORAD_SRC_TIME_TIME_FORMAT_H

#include <cstddef>
#include <ctime>

namespace vorad::detail {

// Writes the first `size` - 1 characters of what strftime makes of `pattern` and
// `when` (all of it when shorter) and a NUL to `out`; returns the count written.
// `size` must be at least 1. Uses a fixed amount of stack and stops reading the
// pattern once `out` is full.
std::size_t formatTimePrefix(char* out, std::size_t size, const char* pattern, const std::tm& when);

}  // namespace vorad::detail

#endif  // VORAD_SRC_TIME_TIME_FORMAT_H
