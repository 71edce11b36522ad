// SPDX-License-Identifier: MIT
// The text ksrec prints: dump rows, JSON lines, stats rows and summaries.
#ifndef VORAD_TOOLS_KSREC_OUTPUT_FORMAT_H
#define VORAD_TOOLS_KSREC_OUTPUT_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "record_scan.h"

namespace ksrec {

// Lower-case hex of `count` bytes, two digits each, nothing between them.
std::string hexBytes(const char* data, std::size_t count);

// The column titles of dumpRow, without a line end.
std::string dumpHeading();
// "      0           0      5  0x0005       3  61 62 63   abc": index, offset, tag in
// decimal and hex, length, then the first 16 bytes in hex and as printable ASCII
// (other bytes as '.'). No trailing blanks, no line end.
std::string dumpRow(const RecordView& record);
// {"index":0,"offset":0,"tag":5,"length":3,"data":"616263"}, without a line end;
// "reserved":N before "data" when the header's reserved word N is not 0.
std::string jsonRow(const RecordView& record);

// "3 records, 27 data bytes, 45 bytes with headers".
std::string summary(std::uint64_t records, std::uint64_t dataBytes, std::uint64_t recordBytes);

// One tag's line of the stats table, and the table's heading and total line.
std::string statsHeading();
std::string statsRow(std::uint16_t tag, std::uint64_t records, std::uint64_t dataBytes);
std::string statsTotal(std::uint64_t records, std::uint64_t dataBytes);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_OUTPUT_FORMAT_H
