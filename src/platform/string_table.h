// SPDX-License-Identifier: MIT
// The string-table stand-in: looks up strings of a module's string table.
#ifndef VORAD_SRC_PLATFORM_STRING_TABLE_H
#define VORAD_SRC_PLATFORM_STRING_TABLE_H

#include <cstdint>

namespace vorad::platform {

// Copies string `id` of module `instance` into `buffer` through the loader
// installed with ksSetStringLoader: at most size - 1 characters and a NUL. Returns
// the number of characters copied, 0 when there is no such string.
std::int16_t loadString(std::uint16_t instance, std::uint16_t id, char* buffer, std::int16_t size);

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_STRING_TABLE_H
