#include "record_scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "record_format.h"
#include "vorad/ksstream.h"

namespace ksrec {
namespace {

// The size of a regular file, or false with `error` set.
bool regularFileSize(const std::string& path, std::uint64_t& size, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

// Works out how the file ended once readNextTag has returned 0.
//
// readNextTag tells a record boundary, a cut header and a header it could not
// even fetch apart from nothing else: all three give tag and length 0. When it
// has read a header it keeps the header's tag and length, but its data buffer
// holds only the bytes its buffer happened to have, not all the file has. The
// file's size settles both questions: the offset where the unread record starts
// is the sum of 6 + length over the whole records before it, so the bytes left
// after that offset say whether the file ended on the boundary, inside the six
// header bytes, or inside the data, and how many bytes of each are there.
// When the bytes are all there and the reader still stopped, the record is longer
// than its buffer takes, or the read itself failed.
void classifyEnd(std::uint16_t tag, std::uint16_t length, ScanResult& result) {
    if (result.fileBytes < result.recordBytes) {
        // The file shrank while it was read.
        result.end = ScanEnd::kReadFailed;
        return;
    }
    const std::uint64_t left = result.fileBytes - result.recordBytes;
    const bool headerRead = tag != 0 || length != 0;
    if (!headerRead) {
        if (left == 0) {
            result.end = ScanEnd::kWhole;
        } else if (left < kRecordHeaderSize) {
            result.end = ScanEnd::kCutInHeader;
            result.expected = kRecordHeaderSize;
            result.present = left;
        } else {
            result.end = ScanEnd::kReadFailed;
        }
        return;
    }
    result.tag = tag;
    result.length = length;
    result.expected = length;
    result.present = left >= kRecordHeaderSize ? left - kRecordHeaderSize : 0;
    if (left < kRecordHeaderSize) {
        result.end = ScanEnd::kReadFailed;
    } else if (result.present < length) {
        result.end = ScanEnd::kCutInData;
    } else if (length > kRecordBufferSize) {
        result.end = ScanEnd::kTooLong;
    } else {
        result.end = ScanEnd::kReadFailed;
    }
}

}  // namespace

bool scanRecords(const std::string& path, const std::function<void(const RecordView&)>& onRecord,
                 ScanResult& result, std::string& error) {
    result = ScanResult();
    if (!regularFileSize(path, result.fileBytes, error)) {
        return false;
    }
    // The stream starts in modeNone, so the open in KsFileMgr's constructor does
    // nothing; opening it here in modeRead gives us the result to report.
    auto* file = new KsIOSFile(path.c_str(), KsIOStream::modeNone);
    if (file == nullptr) {
        error = std::strerror(ENOMEM);
        return false;
    }
    KsFileMgr reader(file);
    file->setMode(KsIOStream::modeRead);
    errno = 0;
    if (reader.open() == 0) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }

    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    while (reader.readNextTag(tag, length, data) != 0) {
        onRecord(RecordView{result.records, result.recordBytes, tag, length, data.str()});
        ++result.records;
        result.dataBytes += length;
        result.recordBytes += kRecordHeaderSize + length;
    }
    // Measure again now that reading has stopped: what counts is the file the
    // reader saw, also when it grew meanwhile.
    if (!regularFileSize(path, result.fileBytes, error)) {
        return false;
    }
    classifyEnd(tag, length, result);
    return true;
}

std::string describeEnd(const ScanResult& result) {
    std::string where = "record " + std::to_string(result.records) + " at offset " +
                        std::to_string(result.recordBytes);
    const std::string counts = std::to_string(result.expected) + " bytes expected, " +
                               std::to_string(result.present) + " present";
    switch (result.end) {
        case ScanEnd::kWhole:
            break;
        case ScanEnd::kCutInHeader:
            return where + " ends inside its header: " + counts;
        case ScanEnd::kCutInData:
            return where + " ends inside its data: " + counts;
        case ScanEnd::kTooLong:
            return where + " has " + std::to_string(result.length) +
                   " data bytes, more than a reader takes (" + std::to_string(kRecordBufferSize) +
                   ")";
        case ScanEnd::kReadFailed:
            return where + " could not be read";
    }
    return where + " is whole";
}

}  // namespace ksrec
