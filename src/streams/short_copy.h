// SPDX-License-Identifier: MIT
// A copy for the short pieces the streams move most often. std::memcpy with a size
// known only at run time is a call into the C library, which costs more than the
// copy itself for a few bytes; fixed-size copies compile to plain moves.
#ifndef VORAD_SRC_STREAMS_SHORT_COPY_H
#define VORAD_SRC_STREAMS_SHORT_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorad::detail {

// The longest piece copyShort takes.
inline constexpr std::size_t kShortCopyLimit = 64;

// Copies `count` bytes (1 to kShortCopyLimit) from `from` to `to`, which must not
// overlap, by at most four copies of a fixed size that may overlap each other.
inline void copyShort(char* to, const char* from, std::size_t count) {
    // The first and the last `Chunk` of the bytes; together they cover them all
    // when count lies between sizeof(Chunk) and twice that.
    auto ends = [to, from, count](auto chunk) {
        using Chunk = decltype(chunk);
        std::memcpy(&chunk, from, sizeof(Chunk));
        std::memcpy(to, &chunk, sizeof(Chunk));
        std::memcpy(&chunk, from + count - sizeof(Chunk), sizeof(Chunk));
        std::memcpy(to + count - sizeof(Chunk), &chunk, sizeof(Chunk));
    };
    struct Bytes16 {
        char bytes[16];
    };
    if (count > 32) {
        // The first and last 32 bytes cover all of at most 64.
        ends(Bytes16{});
        std::memcpy(to + 16, from + 16, 16);
        std::memcpy(to + count - 32, from + count - 32, 16);
    } else if (count >= 16) {
        ends(Bytes16{});
    } else if (count >= 8) {
        ends(std::uint64_t{});
    } else if (count >= 4) {
        ends(std::uint32_t{});
    } else {
        // 1 to 3 bytes: the first, the middle and the last (some the same).
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_STREAMS_SHORT_COPY_H
