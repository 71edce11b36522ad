// SPDX-License-Identifier: MIT
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "output_format.h"
#include "pack_input.h"
#include "record_format.h"
#include "record_scan.h"
#include "replacement_file.h"
#include "stdio_stream.h"
#include "vorad/ksstream.h"

namespace ksrec {
namespace {

constexpr const char* kStandardInputName = "standard input";
constexpr const char* kStandardOutputName = "standard output";

bool isStandardStream(const std::string& file) {
    return file == kStandardStream;
}

void printLine(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
}

int fail(const Io& io, const std::string& name, const std::string& reason) {
    std::fprintf(io.err, "ksrec: %s: %s\n", name.c_str(), reason.c_str());
    return kExitError;
}

// An input named on the command line, open for reading from its first byte.
class Input {
  public:
    Input(const std::string& file, const Io& io)
        : name(isStandardStream(file) ? kStandardInputName : file) {
        if (isStandardStream(file)) {
            stream = io.in;
            return;
        }
        // Any file that reads as a byte stream will do: a pipe as well as a file.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            error = std::strerror(S_ISDIR(info.st_mode) ? EISDIR : errno);
            close(fd);
            return;
        }
        stream = fdopen(fd, "rb");
        if (stream == nullptr) {
            error = std::strerror(errno);
            close(fd);
        }
        owned = stream;
    }
    ~Input() {
        if (owned != nullptr) {
            std::fclose(owned);
        }
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    std::string name;             // as named in messages
    std::FILE* stream = nullptr;  // null when it cannot be opened (error says why)
    std::string error;

  private:
    std::FILE* owned = nullptr;
};

// Opens `file`, scans it handing each chosen record to `onRecord`, and reports an
// input that cannot be read or stops early on standard error. Returns the exit
// status (kExitError also when the input cannot be opened: `opened` tells).
template <typename OnRecord>
int scanOrReport(const std::string& file, const Selection& selection, const Io& io,
                 ScanResult& result, bool& opened, OnRecord onRecord) {
    Input input(file, io);
    opened = input.stream != nullptr;
    if (!opened) {
        return fail(io, input.name, input.error);
    }
    result = scanRecords(input.stream, [&selection, &onRecord](const RecordView& record) {
        if (selection.chooses(record.index, record.tag)) {
            onRecord(record);
        }
    });
    if (result.end == ScanEnd::kWhole) {
        return kExitOk;
    }
    std::fprintf(io.err, "ksrec: %s: %s\n", input.name.c_str(),
                 describeEnd(result, input.name).c_str());
    return result.end == ScanEnd::kReadFailed ? kExitError : kExitCutShort;
}

// What a listing counts: the chosen records.
struct Totals {
    std::uint64_t records = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t recordBytes = 0;

    void add(std::uint16_t length) {
        ++records;
        dataBytes += length;
        recordBytes += kRecordHeaderSize + length;
    }
};

int runDump(const Options& options, const Io& io) {
    ScanResult result;
    Totals shown;
    bool opened = false;
    // The heading comes with the first row, so that an input that cannot be
    // opened prints nothing on standard output.
    bool headed = options.json;
    const int status =
        scanOrReport(options.files.front(), options.selection, io, result, opened,
                     [&](const RecordView& record) {
                         if (!headed) {
                             printLine(io.out, dumpHeading());
                             headed = true;
                         }
                         printLine(io.out, options.json ? jsonRow(record) : dumpRow(record));
                         shown.add(record.length);
                     });
    if (!options.json && opened && result.end != ScanEnd::kReadFailed) {
        if (!headed) {
            printLine(io.out, dumpHeading());
        }
        printLine(io.out, summary(shown.records, shown.dataBytes, shown.recordBytes));
    }
    return status;
}

int runStats(const Options& options, const Io& io) {
    // At most one entry per tag value: bounded whatever the input's size.
    std::map<std::uint16_t, Totals> perTag;
    Totals all;
    ScanResult result;
    bool opened = false;
    const int status = scanOrReport(options.files.front(), options.selection, io, result, opened,
                                    [&perTag, &all](const RecordView& record) {
                                        perTag[record.tag].add(record.length);
                                        all.add(record.length);
                                    });
    if (status == kExitError) {
        return status;
    }
    printLine(io.out, statsHeading());
    for (const auto& [tag, totals] : perTag) {
        printLine(io.out, statsRow(tag, totals.records, totals.dataBytes));
    }
    printLine(io.out, statsTotal(all.records, all.dataBytes));
    return status;
}

int runCat(const Options& options, const Io& io) {
    ScanResult result;
    bool opened = false;
    return scanOrReport(
        options.files.front(), options.selection, io, result, opened,
        [&io](const RecordView& record) { std::fwrite(record.data, 1, record.length, io.out); });
}

int runCheck(const Options& options, const Io& io) {
    Input input(options.files.front(), io);
    if (input.stream == nullptr) {
        return fail(io, input.name, input.error);
    }
    const ScanResult result = scanRecords(input.stream, [](const RecordView&) {});
    const std::string verdict = describeEnd(result, input.name);
    switch (result.end) {
        case ScanEnd::kWhole:
            printLine(io.out, input.name + ": whole: " +
                                  summary(result.records, result.dataBytes, result.recordBytes));
            return kExitOk;
        case ScanEnd::kCutInHeader:
        case ScanEnd::kCutInData:
            printLine(io.out, input.name + ": cut short: " + verdict);
            return kExitCutShort;
        case ScanEnd::kTooLong:
            printLine(io.out, input.name + ": too long: " + verdict);
            return kExitCutShort;
        case ScanEnd::kReadFailed:
            break;
    }
    return fail(io, input.name, verdict);
}

std::string reasonOf(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// Writes every record of `input` through `writer` to `output`; returns the
// exit status, having reported any failure (`name` names the output).
int packRecords(PackInput& input, StdioWriteStream* output, const std::string& name, const Io& io) {
    KsFileMgr writer(output);
    std::uint16_t tag = 0;
    std::string data;
    while (input.next(tag, data)) {
        const auto length = static_cast<std::uint16_t>(data.size());
        if (writer.writeNextTag(tag, length, data.data()) == 0) {
            return fail(io, name, "cannot write: " + reasonOf(output->error()));
        }
    }
    if (!input.error().empty()) {
        std::fprintf(io.err, "ksrec: %s\n", input.error().c_str());
        return kExitError;
    }
    if (writer.close() != 0) {
        return fail(io, name, "cannot write: " + reasonOf(output->error()));
    }
    return kExitOk;
}

int runPack(const Options& options, const Io& io) {
    Input source(options.input, io);
    if (source.stream == nullptr) {
        return fail(io, source.name, source.error);
    }
    PackInput input(source.stream, source.name, options.json);
    if (isStandardStream(options.files.front())) {
        auto* output = new StdioWriteStream(io.out);
        return output == nullptr ? fail(io, kStandardOutputName, reasonOf(ENOMEM))
                                 : packRecords(input, output, kStandardOutputName, io);
    }
    ReplacementFile replacement;
    std::string error;
    if (!replacement.create(options.files.front(), error)) {
        return fail(io, options.files.front(), error);
    }
    auto* output = new StdioWriteStream(replacement.stream());
    if (output == nullptr) {
        return fail(io, options.files.front(), reasonOf(ENOMEM));
    }
    const int status = packRecords(input, output, options.files.front(), io);
    if (status != kExitOk) {
        return status;
    }
    if (!replacement.commit(error)) {
        return fail(io, options.files.front(), error);
    }
    return kExitOk;
}

}  // namespace

int runCommand(const Options& options, const Io& io) {
    switch (options.command) {
        case Command::kDump:
            return runDump(options, io);
        case Command::kStats:
            return runStats(options, io);
        case Command::kCheck:
            return runCheck(options, io);
        case Command::kCat:
            return runCat(options, io);
        case Command::kPack:
            return runPack(options, io);
        case Command::kNone:
            break;
    }
    return kExitError;
}

}  // namespace ksrec
