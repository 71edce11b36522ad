// The tagged record layout as ksrec sees it from outside the library: each record
// is a 6-byte header (tag, data length, a reserved 0 word; 16 bits little-endian
// each) followed by its data. KsFileMgr writes records of at most 16377 data bytes
// and reads back, in one piece, any record whose data fits its 16384-byte buffer.
#ifndef VORAD_TOOLS_KSREC_RECORD_FORMAT_H
#define VORAD_TOOLS_KSREC_RECORD_FORMAT_H

#include <cstdint>

namespace ksrec {

inline constexpr std::uint64_t kRecordHeaderSize = 6;
// The reader's record buffer: a longer record cannot be read back.
inline constexpr std::uint32_t kRecordBufferSize = 0x4000;
// The longest data the writer accepts (0x3FF9).
inline constexpr std::uint32_t kMaxRecordData = kRecordBufferSize - kRecordHeaderSize - 1;
inline constexpr std::uint32_t kMaxTag = 0xFFFF;
// Bytes of each record shown in the dump preview.
inline constexpr std::uint16_t kPreviewBytes = 16;

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_RECORD_FORMAT_H
