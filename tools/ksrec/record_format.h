// SPDX-License-Identifier: MIT
// The tagged record layout as ksrec sees it from outside the library: each record
// is a 6-byte header (tag, data length, a reserved 0 word; 16 bits little-endian
// each) followed by its data. KsFileMgr writes records of at most 16377 data bytes.
#ifndef VORAD_TOOLS_KSREC_RECORD_FORMAT_H
#define VORAD_TOOLS_KSREC_RECORD_FORMAT_H

#include <cstdint>

namespace ksrec {

inline constexpr std::uint64_t kRecordHeaderSize = 6;
// The reader's record buffer, filled from the file kRecordBufferSize bytes at a time.
inline constexpr std::uint32_t kRecordBufferSize = 0x4000;
// The longest data the writer accepts (0x3FF9): header and data fit the buffer.
inline constexpr std::uint32_t kMaxRecordData = kRecordBufferSize - kRecordHeaderSize - 1;
inline constexpr std::uint32_t kMaxTag = 0xFFFF;
// Bytes of each record shown in the dump preview.
inline constexpr std::uint16_t kPreviewBytes = 16;

// The most data bytes a reader takes for a record whose header starts at
// `headerOffset` in a file it reads from the first byte. The reader fills its
// buffer with the file's bytes in consecutive pieces of kRecordBufferSize; a
// record's data may run to the end of the piece in which its header ends, plus one
// piece more. So at offset 0 a reader takes up to 32762 bytes, right before a piece
// boundary only 16384. Every record a writer makes fits wherever it stands.
inline constexpr std::uint64_t readerDataLimit(std::uint64_t headerOffset) {
    const std::uint64_t dataStart = headerOffset + kRecordHeaderSize;
    const std::uint64_t pieceEnd =
        (dataStart + kRecordBufferSize - 1) / kRecordBufferSize * kRecordBufferSize;
    return pieceEnd + kRecordBufferSize - dataStart;
}

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_RECORD_FORMAT_H
