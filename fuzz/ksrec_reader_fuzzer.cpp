// SPDX-License-Identifier: MIT
// ksrec's readers (the scan behind dump, stats, check and cat) on any bytes,
// against the reference reader of the record format: the same whole records, the
// same account of where and why reading stopped, a reader limit that matches what
// the reader takes, and commands whose output and status agree with it.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ksrec_runner.h"
#include "options.h"
#include "record_format.h"
#include "record_reader.h"
#include "record_scan.h"

namespace {

using vorad::fuzz::ksrecOptions;
using vorad::fuzz::PackedRecord;

// What a scan of the stream must report, from the reference reader.
struct Expected {
    std::vector<PackedRecord> records;
    ksrec::ScanEnd end = ksrec::ScanEnd::kWhole;
    std::uint64_t offset = 0;  // where reading stops
    std::uint16_t length = 0;  // the stopping record's length, when its header is there
    std::uint64_t present = 0;
};

Expected expectedScan(const std::string& stream) {
    Expected e;
    for (const vorad::fuzz::ReferenceRead& read : vorad::fuzz::referenceReads(stream)) {
        if (read.result == 1 && read.length <= ksrec::kMaxRecordData) {
            e.records.push_back(PackedRecord{read.tag, read.data});
            e.offset += ksrec::kRecordHeaderSize + read.length;
            continue;
        }
        const std::uint64_t left = stream.size() - e.offset;
        e.length = read.length;
        if (read.header && read.length > ksrec::kMaxRecordData) {
            e.end = ksrec::ScanEnd::kTooLong;
            // The reader takes the record exactly when the stated limit allows it.
            FUZZ_CHECK((read.result == 1) == (read.length <= ksrec::readerDataLimit(e.offset) &&
                                              left >= ksrec::kRecordHeaderSize + read.length));
        } else if (read.header) {
            e.end = ksrec::ScanEnd::kCutInData;
            e.present = left - ksrec::kRecordHeaderSize;
            FUZZ_CHECK(read.data.size() == e.present);
        } else {
            e.end = left == 0 ? ksrec::ScanEnd::kWhole : ksrec::ScanEnd::kCutInHeader;
            e.present = left;
        }
        break;
    }
    return e;
}

void checkScan(const std::string& stream, const Expected& e) {
    std::FILE* in = vorad::fuzz::readingStream(stream);
    std::vector<PackedRecord> records;
    std::uint64_t offset = 0;
    const ksrec::ScanResult result =
        ksrec::scanRecords(in, [&records, &offset](const ksrec::RecordView& record) {
            FUZZ_CHECK(record.index == records.size());
            FUZZ_CHECK(record.offset == offset);
            records.push_back(PackedRecord{record.tag, std::string(record.data, record.length)});
            offset += ksrec::kRecordHeaderSize + record.length;
        });
    std::fclose(in);
    FUZZ_CHECK(records == e.records);
    FUZZ_CHECK(result.end == e.end);
    FUZZ_CHECK(result.records == e.records.size());
    FUZZ_CHECK(result.recordBytes == e.offset);
    if (e.end == ksrec::ScanEnd::kCutInData || e.end == ksrec::ScanEnd::kTooLong) {
        FUZZ_CHECK(result.length == e.length);
    }
    if (e.end == ksrec::ScanEnd::kCutInData || e.end == ksrec::ScanEnd::kCutInHeader) {
        FUZZ_CHECK(result.present == e.present);
    }
    if (e.end == ksrec::ScanEnd::kTooLong) {
        FUZZ_CHECK(result.readerLimit == ksrec::readerDataLimit(e.offset));
    }
    const auto byteAt = [&stream](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(stream[at]));
    };
    const bool firstHeaderOdd =
        stream.size() >= 6 &&
        ((byteAt(3) << 8 | byteAt(2)) > ksrec::kMaxRecordData || byteAt(4) != 0 || byteAt(5) != 0);
    FUZZ_CHECK(result.notRecordFile ==
               (e.records.empty() && e.end != ksrec::ScanEnd::kWhole && firstHeaderOdd));
}

void checkCommands(const std::string& stream, const Expected& e, std::uint16_t chosenTag) {
    const int status = e.end == ksrec::ScanEnd::kWhole ? ksrec::kExitOk : ksrec::kExitCutShort;
    const std::string where = "record " + std::to_string(e.records.size()) + " at offset " +
                              std::to_string(e.offset) + " ";

    // dump --json --tag T lists exactly the records of tag T, which pack reads back.
    ksrec::Options dump = ksrecOptions(ksrec::Command::kDump, true);
    dump.selection.tags.push_back(chosenTag);
    const auto dumped = vorad::fuzz::runKsrec(dump, stream);
    FUZZ_CHECK(dumped.status == status);
    FUZZ_CHECK((status == ksrec::kExitOk) == dumped.err.empty());
    FUZZ_CHECK(status == ksrec::kExitOk ||
               dumped.err.rfind("ksrec: standard input: " + where, 0) == 0);
    std::vector<PackedRecord> listed;
    std::vector<PackedRecord> chosen;
    std::string error;
    FUZZ_CHECK(vorad::fuzz::parsePackInput(dumped.out, true, listed, error));
    std::string data;
    std::map<std::uint16_t, std::uint64_t> perTag;
    for (const PackedRecord& record : e.records) {
        if (record.tag == chosenTag) {
            chosen.push_back(record);
            data += record.data;
        }
        ++perTag[record.tag];
    }
    FUZZ_CHECK(listed == chosen);

    // cat --tag T writes their data.
    ksrec::Options cat = ksrecOptions(ksrec::Command::kCat);
    cat.selection.tags.push_back(chosenTag);
    const auto catted = vorad::fuzz::runKsrec(cat, stream);
    FUZZ_CHECK(catted.status == status);
    FUZZ_CHECK(catted.out == data);

    // stats has a row per tag and the total.
    const auto stats = vorad::fuzz::runKsrec(ksrecOptions(ksrec::Command::kStats), stream);
    FUZZ_CHECK(stats.status == status);
    std::size_t lines = 0;
    for (char c : stats.out) {
        lines += c == '\n' ? 1 : 0;
    }
    FUZZ_CHECK(lines == perTag.size() + 2);

    // check says the same in one line.
    const auto checked = vorad::fuzz::runKsrec(ksrecOptions(ksrec::Command::kCheck), stream);
    FUZZ_CHECK(checked.status == status);
    const char* verdict = e.end == ksrec::ScanEnd::kWhole     ? "whole: "
                          : e.end == ksrec::ScanEnd::kTooLong ? "too long: "
                                                              : "cut short: ";
    FUZZ_CHECK(checked.out.rfind(std::string("standard input: ") + verdict, 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorad::fuzz::resetHost();
    {
        FuzzedDataProvider input(data, size);
        const bool raw = input.ConsumeBool();
        const auto chosenTag = input.ConsumeIntegral<std::uint16_t>();
        const std::string stream =
            raw ? input.ConsumeRemainingBytesAsString() : vorad::fuzz::buildRecordStream(input);
        const Expected expected = expectedScan(stream);
        checkScan(stream, expected);
        checkCommands(stream, expected, chosenTag);
    }
    FUZZ_CHECK(vorad::fuzz::liveBlocks() == 0);
    FUZZ_CHECK(vorad::fuzz::outOfMemoryBoxes() == 0);
    return 0;
}
