// SPDX-License-Identifier: MIT
// Sizes of the memory stream's chain and of the tagged record format, and the
// byte order of the record header. Records written by KsFileMgr are read back by
// other programs: these values are part of the file format.
#ifndef VORAD_SRC_STREAMS_STREAM_FORMAT_H
#define VORAD_SRC_STREAMS_STREAM_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace vorad::detail {

// KsFileMgr's record buffer: the most a write-out can hold and what every refill
// asks the stream for.
inline constexpr std::uint16_t kRecordBufferSize = 0x4000;
// Record header: tag, data length and a reserved 0 word, 16 bits little-endian each.
inline constexpr std::uint16_t kRecordHeaderSize = 6;
inline constexpr std::size_t kTagOffset = 0;
inline constexpr std::size_t kLengthOffset = 2;
inline constexpr std::size_t kReservedOffset = 4;
// Longest record data the writer accepts: header and data fit the record buffer
// with one byte to spare (0x3FF9).
inline constexpr std::uint16_t kMaxRecordData = kRecordBufferSize - kRecordHeaderSize - 1;

// KsIOSMemory: fixed-size blocks, never moved, and a chain of at most this many.
inline constexpr std::size_t kMemoryBlockSize = 0x1000;
inline constexpr std::uint16_t kMaxMemoryBlocks = 64;

// Little-endian 16-bit fields, byte by byte so the layout never depends on the host.
inline void storeWord(char* at, std::uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

inline std::uint16_t loadWord(const char* at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                      (static_cast<unsigned char>(at[1]) << 8));
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_STREAMS_STREAM_FORMAT_H
