// SPDX-License-Identifier: MIT
// Reading a record file from start to end through KsFileMgr, with the byte offset
// of every record and an exact account of how the file ends.
#ifndef VORAD_TOOLS_KSREC_RECORD_SCAN_H
#define VORAD_TOOLS_KSREC_RECORD_SCAN_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace ksrec {

// One whole record; `data` is valid only during the callback.
struct RecordView {
    std::uint64_t index;   // counted from 0
    std::uint64_t offset;  // of its header in the file
    std::uint16_t tag;
    std::uint16_t length;
    const char* data;
    std::uint16_t reserved = 0;  // the header's reserved word
};

// Where reading stopped.
enum class ScanEnd {
    kWhole,        // at a record boundary: every byte belongs to a whole record
    kCutInHeader,  // fewer than 6 bytes follow the last whole record
    kCutInData,    // the record's data runs past the end of the file
    kTooLong,      // the record's length is over kMaxRecordData: no writer made it
    kReadFailed,   // reading the file failed
};

struct ScanResult {
    ScanEnd end = ScanEnd::kWhole;
    std::uint64_t records = 0;      // whole records read
    std::uint64_t dataBytes = 0;    // their data bytes
    std::uint64_t recordBytes = 0;  // their bytes with headers: the offset where reading stopped
    // For any end but kWhole, the record at recordBytes where reading stopped (its
    // index is `records`):
    std::uint16_t tag = 0;  // header values, when the header is there
    std::uint16_t length = 0;
    std::uint64_t expected = 0;     // kCutIn...: bytes of its header or data wanted
    std::uint64_t present = 0;      // and there in the file
    std::uint64_t readerLimit = 0;  // kTooLong: the most data a reader takes at that offset
    int readError = 0;              // kReadFailed: errno, or 0 when it is not known
    // The first header already makes no sense (its length is over what a writer
    // makes, or its reserved word is not 0): the input is likely no record file.
    bool notRecordFile = false;
    // Whole records whose header's reserved word is not 0 (a writer writes 0),
    // and the index, offset and word of the first.
    std::uint64_t reservedRecords = 0;
    std::uint64_t firstReservedIndex = 0;
    std::uint64_t firstReservedOffset = 0;
    std::uint16_t firstReserved = 0;
    bool stopped = false;  // keepGoing said to stop
};

// Reads `in` from where it stands (its first byte counts as offset 0) record by
// record, calling `onRecord` for each whole record, and tells where reading
// stopped. Reads each byte once, in pieces: memory use does not depend on the
// input's size, and a pipe works as well as a file. With `keepGoing`, reading
// stops (as kWhole so far) once it returns false after a record: the output the
// records go to has failed.
ScanResult scanRecords(std::FILE* in, const std::function<void(const RecordView&)>& onRecord,
                       const std::function<bool()>& keepGoing = {});

// "record 3 at offset 45 ends inside its data: 20 bytes expected, 10 present", and
// the like, for a result whose end is not kWhole; `inputName` is named in the hint
// that the input may not be a record file.
std::string describeEnd(const ScanResult& result, const std::string& inputName);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_RECORD_SCAN_H
