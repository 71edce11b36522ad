// SPDX-License-Identifier: MIT
// The number test shared by KsString::isNumber and ISVALIDNUMBER.
#ifndef VORAD_SRC_STRINGS_NUMBER_TEXT_H
#define VORAD_SRC_STRINGS_NUMBER_TEXT_H

#include <cstddef>

namespace vorad::detail {

// True when each of the `count` bytes is a decimal digit '0' to '9' or a point.
// The empty text is a number; signs, spaces and bytes 0x80 to 0xFF are not.
inline bool isNumberText(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c != '.' && (c < '0' || c > '9')) {
            return false;
        }
    }
    return true;
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_STRINGS_NUMBER_TEXT_H
