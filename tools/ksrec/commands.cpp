#include "commands.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "options.h"
#include "output_format.h"
#include "pack_parser.h"
#include "record_scan.h"
#include "replacement_file.h"
#include "vorad/ksstream.h"

namespace ksrec {
namespace {

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "ksrec: %s: %s\n", file.c_str(), reason.c_str());
    return kExitError;
}

// Scans `file`, handing each record to `onRecord`; reports a file that cannot be
// read or is cut short on standard error. Returns the exit status.
template <typename OnRecord>
int scanOrReport(const std::string& file, ScanResult& result, OnRecord onRecord) {
    std::string error;
    if (!scanRecords(file, onRecord, result, error)) {
        return fail(file, error);
    }
    if (result.end == ScanEnd::kWhole) {
        return kExitOk;
    }
    std::fprintf(stderr, "ksrec: %s: %s\n", file.c_str(), describeEnd(result).c_str());
    return result.end == ScanEnd::kReadFailed ? kExitError : kExitCutShort;
}

}  // namespace

int runDump(const std::string& file, bool json) {
    ScanResult result;
    // The heading comes with the first row, so that a file that cannot be opened
    // prints nothing on standard output.
    bool headed = json;
    const int status = scanOrReport(file, result, [json, &headed](const RecordView& record) {
        if (!headed) {
            printLine(dumpHeading());
            headed = true;
        }
        printLine(json ? jsonRow(record) : dumpRow(record));
    });
    if (!json && status != kExitError) {
        if (!headed) {
            printLine(dumpHeading());
        }
        printLine(summary(result));
    }
    return status;
}

int runStats(const std::string& file) {
    struct Totals {
        std::uint64_t records = 0;
        std::uint64_t dataBytes = 0;
    };
    // At most one entry per tag value: bounded whatever the file's size.
    std::map<std::uint16_t, Totals> perTag;
    ScanResult result;
    const int status = scanOrReport(file, result, [&perTag](const RecordView& record) {
        Totals& totals = perTag[record.tag];
        ++totals.records;
        totals.dataBytes += record.length;
    });
    if (status == kExitError) {
        return status;
    }
    printLine(statsHeading());
    for (const auto& [tag, totals] : perTag) {
        printLine(statsRow(tag, totals.records, totals.dataBytes));
    }
    printLine(statsTotal(result.records, result.dataBytes));
    return status;
}

int runCheck(const std::string& file) {
    ScanResult result;
    std::string error;
    if (!scanRecords(
            file, [](const RecordView&) {}, result, error)) {
        return fail(file, error);
    }
    switch (result.end) {
        case ScanEnd::kWhole:
            printLine(file + ": whole: " + summary(result));
            return kExitOk;
        case ScanEnd::kCutInHeader:
        case ScanEnd::kCutInData:
            printLine(file + ": cut short: " + describeEnd(result));
            return kExitCutShort;
        case ScanEnd::kTooLong:
            printLine(file + ": unreadable: " + describeEnd(result));
            return kExitCutShort;
        case ScanEnd::kReadFailed:
            break;
    }
    return fail(file, describeEnd(result));
}

int runPack(const std::string& file, std::FILE* input) {
    ReplacementFile output;
    std::string error;
    if (!output.create(file, error)) {
        return fail(file, error);
    }
    auto* stream = new KsIOSFile(output.tempPath().c_str(), KsIOStream::modeWrite);
    if (stream == nullptr) {
        return fail(file, std::strerror(ENOMEM));
    }
    // The constructor opens the stream; open again to learn whether that worked
    // (an open stream answers 1 at once).
    KsFileMgr writer(stream);
    errno = 0;
    if (writer.open() == 0) {
        return fail(file, std::strerror(errno != 0 ? errno : EIO));
    }
    LineReader lines(input);
    std::string line;
    for (std::uint64_t number = 1; lines.next(line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (lines.tooLong()) {
            return fail(file, where + "longer than " + std::to_string(LineReader::kMaxLineLength) +
                                  " bytes");
        }
        const PackLine parsed = parsePackLine(line);
        if (parsed.kind == PackLine::Kind::kError) {
            return fail(file, where + parsed.reason);
        }
        if (parsed.kind == PackLine::Kind::kRecord) {
            errno = 0;
            const auto length = static_cast<std::uint16_t>(parsed.data.size());
            if (writer.writeNextTag(parsed.tag, length, parsed.data.data()) == 0) {
                return fail(
                    file, std::string("write failed: ") + std::strerror(errno != 0 ? errno : EIO));
            }
        }
    }
    if (lines.failed()) {
        return fail("standard input", std::strerror(errno != 0 ? errno : EIO));
    }
    errno = 0;
    if (writer.close() != 0) {
        return fail(file, std::string("write failed: ") + std::strerror(errno != 0 ? errno : EIO));
    }
    if (!output.commit(error)) {
        return fail(file, error);
    }
    return kExitOk;
}

}  // namespace ksrec
