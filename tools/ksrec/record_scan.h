// Reading a record file from start to end through KsFileMgr, with the byte offset
// of every record and an exact account of how the file ends.
#ifndef VORAD_TOOLS_KSREC_RECORD_SCAN_H
#define VORAD_TOOLS_KSREC_RECORD_SCAN_H

#include <cstdint>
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
};

// How the file ended.
enum class ScanEnd {
    kWhole,        // at a record boundary: every byte belongs to a whole record
    kCutInHeader,  // fewer than 6 bytes follow the last whole record
    kCutInData,    // the last record's data runs past the end of the file
    kTooLong,      // a record's data is all there but longer than a reader can take
    kReadFailed,   // the reader stopped where the file holds more bytes
};

struct ScanResult {
    ScanEnd end = ScanEnd::kWhole;
    std::uint64_t records = 0;      // whole records read
    std::uint64_t dataBytes = 0;    // their data bytes
    std::uint64_t recordBytes = 0;  // their bytes with headers: the offset where reading stopped
    std::uint64_t fileBytes = 0;    // the size of the file when reading stopped
    // For any end but kWhole, the record at recordBytes that could not be read
    // (its index is `records`):
    std::uint16_t tag = 0;  // header values, when the header is there
    std::uint16_t length = 0;
    std::uint64_t expected = 0;  // bytes of its header or data wanted
    std::uint64_t present = 0;   // and there in the file
};

// Reads the regular file at `path` record by record, calling `onRecord` for each
// whole record. Returns false with `error` set (e.g. "No such file or directory")
// when the file cannot be opened; otherwise true with `result` filled in, which
// tells how the file ended. Memory use does not depend on the file's size.
bool scanRecords(const std::string& path, const std::function<void(const RecordView&)>& onRecord,
                 ScanResult& result, std::string& error);

// "record 3 at offset 45 ends inside its data: 20 bytes expected, 10 present", and
// the like, for a result whose end is not kWhole.
std::string describeEnd(const ScanResult& result);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_RECORD_SCAN_H
