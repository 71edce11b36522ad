// A copy for the short pieces the streams move most often. std::memcpy with a size
// known only at run time is a call into the C library, which costs more than the
// copy itself for a few bytes; fixed-size copies compile to plain moves.
#ifndef VORAD_SRC_STREAMS_SHORT_COPY_H
#define VORAD_SRC_STREAMS_SHORT_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorad::detail {

// Copies `count` bytes from `from` to `to`, which must not overlap. Up to 64 bytes
// are moved inline by at most four copies of a fixed size that may overlap each
// other; longer runs go to std::memcpy.
inline void copyShort(char* to, const char* from, std::size_t count) {
    // Reads both (possibly overlapping) chunks before writing, then writes them.
    auto pair = [to, from, count](auto chunk) {
        decltype(chunk) head;
        decltype(chunk) tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
    };
    struct Bytes16 {
        char bytes[16];
    };
    if (count > 64) {
        std::memcpy(to, from, count);
    } else if (count > 32) {
        Bytes16 chunks[4];
        std::memcpy(&chunks[0], from, 32);
        std::memcpy(&chunks[2], from + count - 32, 32);
        std::memcpy(to, &chunks[0], 32);
        std::memcpy(to + count - 32, &chunks[2], 32);
    } else if (count > 16) {
        pair(Bytes16{});
    } else if (count >= 8) {
        pair(std::uint64_t{});
    } else if (count >= 4) {
        pair(std::uint32_t{});
    } else if (count != 0) {
        // 1 to 3 bytes: the first, the middle and the last (some the same).
        const char first = from[0];
        const char middle = from[count / 2];
        const char last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_STREAMS_SHORT_COPY_H
