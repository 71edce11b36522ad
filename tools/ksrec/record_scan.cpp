// SPDX-License-Identifier: MIT
#include "record_scan.h"

#include <cstring>

#include "record_format.h"
#include "stdio_stream.h"
#include "vorad/ksstream.h"

namespace ksrec {
namespace {

std::uint16_t wordAt(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Works out why readNextTag returned 0.
//
// readNextTag tells a record boundary and a cut header apart from nothing else:
// both give tag and length 0. When it has read a header it keeps the header's tag
// and length, but its data buffer holds only the bytes its buffer happened to
// have. The bytes the stream delivered settle both questions: a record of at most
// kMaxRecordData bytes always fits what a reader takes, so a reader that stops at
// one has met the end of the input, and the delivered count then is the input's
// size. Records over kMaxRecordData are reported as too long whatever follows.
void classifyEnd(std::uint16_t tag, std::uint16_t length, const StdioReadStream& input,
                 ScanResult& result) {
    result.tag = tag;
    result.length = length;
    if (length > kMaxRecordData) {
        result.end = ScanEnd::kTooLong;
        result.readerLimit = readerDataLimit(result.recordBytes);
        return;
    }
    const std::uint64_t left =
        input.delivered() > result.recordBytes ? input.delivered() - result.recordBytes : 0;
    if (input.error() != 0) {
        result.end = ScanEnd::kReadFailed;
        result.readError = input.error();
    } else if (length == 0) {  // no header read: a record of no data cannot be cut
        result.end = left == 0 ? ScanEnd::kWhole : ScanEnd::kCutInHeader;
        result.expected = kRecordHeaderSize;
        result.present = left;
        if (left >= kRecordHeaderSize) {
            result.end = ScanEnd::kReadFailed;
        }
    } else if (left >= kRecordHeaderSize && left - kRecordHeaderSize < length) {
        result.end = ScanEnd::kCutInData;
        result.expected = length;
        result.present = left - kRecordHeaderSize;
    } else {
        // All of the record is there: the data buffer could not grow.
        result.end = ScanEnd::kReadFailed;
    }
}

// Whether the first header, as the input's first six bytes, makes no sense.
bool firstHeaderMakesNoSense(const StdioReadStream& input) {
    if (input.delivered() < kRecordHeaderSize) {
        return false;
    }
    const unsigned char* header = input.firstBytes();
    return wordAt(header + 2) > kMaxRecordData || wordAt(header + 4) != 0;
}

}  // namespace

ScanResult scanRecords(std::FILE* in, const std::function<void(const RecordView&)>& onRecord,
                       const std::function<bool()>& keepGoing) {
    ScanResult result;
    // The stream is owned by the reader, which deletes it.
    auto* input = new StdioReadStream(in);
    if (input == nullptr) {
        result.end = ScanEnd::kReadFailed;
        return result;
    }
    KsFileMgr reader(input);
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    while (reader.readNextTag(tag, length, data) != 0 && length <= kMaxRecordData) {
        const std::uint16_t reserved = input->wordAt(result.recordBytes + 4);
        if (reserved != 0 && result.reservedRecords++ == 0) {
            result.firstReservedIndex = result.records;
            result.firstReservedOffset = result.recordBytes;
            result.firstReserved = reserved;
        }
        onRecord(RecordView{result.records, result.recordBytes, tag, length, data.str(), reserved});
        ++result.records;
        result.dataBytes += length;
        result.recordBytes += kRecordHeaderSize + length;
        if (keepGoing && !keepGoing()) {
            result.stopped = true;
            return result;
        }
    }
    classifyEnd(tag, length, *input, result);
    result.notRecordFile = result.records == 0 && result.end != ScanEnd::kWhole &&
                           result.end != ScanEnd::kReadFailed && firstHeaderMakesNoSense(*input);
    return result;
}

std::string describeEnd(const ScanResult& result, const std::string& inputName) {
    const std::string where = "record " + std::to_string(result.records) + " at offset " +
                              std::to_string(result.recordBytes);
    const std::string counts = std::to_string(result.expected) + " bytes expected, " +
                               std::to_string(result.present) + " present";
    std::string text;
    switch (result.end) {
        case ScanEnd::kWhole:
            return where + " is whole";
        case ScanEnd::kCutInHeader:
            text = where + " ends inside its header: " + counts;
            break;
        case ScanEnd::kCutInData:
            text = where + " ends inside its data: " + counts;
            break;
        case ScanEnd::kTooLong:
            text = where + " has " + std::to_string(result.length) +
                   " data bytes, more than a writer makes (" + std::to_string(kMaxRecordData) +
                   "); a reader takes at most " + std::to_string(result.readerLimit) + " there";
            break;
        case ScanEnd::kReadFailed:
            text = where + " could not be read";
            if (result.readError != 0) {
                text += std::string(": ") + std::strerror(result.readError);
            }
            break;
    }
    if (result.notRecordFile) {
        text += "; " + inputName + " may not be a record file";
    }
    return text;
}

}  // namespace ksrec
