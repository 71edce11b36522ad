// SPDX-License-Identifier: MIT
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "output_format.h"
#include "pack_input.h"
#include "quoted_name.h"
#include "record_format.h"
#include "record_scan.h"
#include "replacement_file.h"
#include "stdio_stream.h"
#include "text_output.h"
#include "vorad/ksstream.h"

namespace ksrec {
namespace {

// Messages show these names where the command line gave kStandardStream, so the user reads words
// instead of the bare argument.
constexpr const char* kStandardInputName = "standard input";
constexpr const char* kStandardOutputName = "standard output";

bool isStandardStream(const std::string& file) {
    return file == kStandardStream;
}

// Falls back to EIO when no error number was recorded, so that a failure is not described with the
// text for success.
std::string reasonOf(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// What every command works with: the streams, and standard output behind a
// TextOutput that keeps its first failure.
struct Context {
    const Io& io;
    TextOutput out;
    bool outputReported = false;  // the failure of standard output was reported

    int fail(const std::string& name, const std::string& reason) const {
        std::fprintf(io.err, "ksrec: %s: %s\n", name.c_str(), reason.c_str());
        return kExitError;
    }
    // Reports the failure of standard output (once); kExitError.
    int failOutput(int error) {
        if (!outputReported) {
            outputReported = true;
            fail(kStandardOutputName, reasonOf(error));
        }
        return kExitError;
    }
    // Refuses a command that writes standard output when it was closed.
    bool outputUsable() {
        if (io.outClosed) {
            failOutput(EBADF);
        }
        return !io.outClosed;
    }
};

// An input named on the command line, open for reading from its first byte.
class Input {
  public:
    Input(const std::string& file, const Io& io)
        : name(isStandardStream(file) ? kStandardInputName : quotedName(file)) {
        if (isStandardStream(file)) {
            stream = io.inClosed ? nullptr : io.in;
            error = io.inClosed ? std::strerror(EBADF) : "";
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

// Warns that records hold a reserved word that is not 0.
void warnReserved(const Context& context, const std::string& name, const ScanResult& result) {
    if (result.reservedRecords == 0) {
        return;
    }
    char word[8];
    std::snprintf(word, sizeof word, "0x%04x", unsigned{result.firstReserved});
    std::fprintf(context.io.err,
                 "ksrec: %s: warning: %llu record%s a reserved word that is not 0, the first "
                 "record %llu at offset %llu (%s)\n",
                 name.c_str(), static_cast<unsigned long long>(result.reservedRecords),
                 result.reservedRecords == 1 ? " has" : "s have",
                 static_cast<unsigned long long>(result.firstReservedIndex),
                 static_cast<unsigned long long>(result.firstReservedOffset), word);
}

// Opens `file`, scans it handing each chosen record to `onRecord` while standard
// output works, and reports an input that cannot be read or stops early on
// standard error. Returns the exit status (kExitError also when the input cannot
// be opened: `opened` tells).
template <typename OnRecord>
int scanOrReport(Context& context, const std::string& file, const Selection& selection,
                 ScanResult& result, bool& opened, OnRecord onRecord) {
    Input input(file, context.io);
    opened = input.stream != nullptr;
    if (!opened) {
        return context.fail(input.name, input.error);
    }
    result = scanRecords(
        input.stream,
        [&selection, &onRecord](const RecordView& record) {
            if (selection.chooses(record.index, record.tag)) {
                onRecord(record);
            }
        },
        [&context] { return !context.out.failed(); });
    if (context.out.failed()) {
        return context.failOutput(context.out.reason());
    }
    if (result.end == ScanEnd::kWhole) {
        return kExitOk;
    }
    context.fail(input.name, describeEnd(result, input.name));
    return result.end == ScanEnd::kReadFailed ? kExitError : kExitCutShort;
}

// What a listing counts: the chosen records.
struct Totals {
    std::uint64_t records = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t recordBytes = 0;

    // An empty record still costs a header: lengths 10 and 0 add up to 2 records, 10 data bytes
    // and 2 * kRecordHeaderSize + 10 record bytes.
    void add(std::uint16_t length) {
        ++records;
        dataBytes += length;
        recordBytes += kRecordHeaderSize + length;
    }
};

// "==> NAME <==" before each FILE's part of a listing when there are several, as
// head and tail have it, with a blank line between parts.
void printHeading(Context& context, const Options& options, std::size_t at) {
    if (options.files.size() < 2) {
        return;
    }
    const std::string& file = options.files[at];
    context.out.line(std::string(at == 0 ? "" : "\n") + "==> " +
                     (isStandardStream(file) ? kStandardInputName : quotedName(file)) + " <==");
}

int dumpOne(Context& context, const Options& options, std::size_t at) {
    ScanResult result;
    Totals shown;
    bool opened = false;
    // The heading comes with the first row, so that an input that cannot be
    // opened prints nothing on standard output.
    bool headed = options.json;
    const auto head = [&] {
        if (!headed) {
            printHeading(context, options, at);
            context.out.line(dumpHeading());
            headed = true;
        }
    };
    const int status =
        scanOrReport(context, options.files[at], options.selection, result, opened,
                     [&](const RecordView& record) {
                         head();
                         context.out.line(options.json ? jsonRow(record) : dumpRow(record));
                         shown.add(record.length);
                     });
    if (!options.json && opened && result.end != ScanEnd::kReadFailed && !context.out.failed()) {
        head();
        context.out.line(summary(shown.records, shown.dataBytes, shown.recordBytes));
    }
    return status;
}

int statsOne(Context& context, const Options& options, std::size_t at) {
    // At most one entry per tag value: bounded whatever the input's size.
    std::map<std::uint16_t, Totals> perTag;
    Totals all;
    ScanResult result;
    bool opened = false;
    const int status = scanOrReport(context, options.files[at], options.selection, result, opened,
                                    [&perTag, &all](const RecordView& record) {
                                        perTag[record.tag].add(record.length);
                                        all.add(record.length);
                                    });
    if (status == kExitError) {
        return status;
    }
    printHeading(context, options, at);
    context.out.line(statsHeading());
    for (const auto& [tag, totals] : perTag) {
        context.out.line(statsRow(tag, totals.records, totals.dataBytes));
    }
    context.out.line(statsTotal(all.records, all.dataBytes));
    return status;
}

int catOne(Context& context, const Options& options, std::size_t at) {
    ScanResult result;
    bool opened = false;
    return scanOrReport(context, options.files[at], options.selection, result, opened,
                        [&context](const RecordView& record) {
                            context.out.write(std::string_view(record.data, record.length));
                        });
}

// check: one line per FILE, each naming it.
int checkOne(Context& context, const Options& options, std::size_t at) {
    Input input(options.files[at], context.io);
    if (input.stream == nullptr) {
        return context.fail(input.name, input.error);
    }
    const ScanResult result = scanRecords(input.stream, [](const RecordView&) {});
    const std::string verdict = describeEnd(result, input.name);
    warnReserved(context, input.name, result);
    switch (result.end) {
        case ScanEnd::kWhole:
            context.out.line(input.name + ": whole: " +
                             summary(result.records, result.dataBytes, result.recordBytes));
            return kExitOk;
        case ScanEnd::kCutInHeader:
        case ScanEnd::kCutInData:
            context.out.line(input.name + ": cut short: " + verdict);
            return kExitCutShort;
        case ScanEnd::kTooLong:
            context.out.line(input.name + ": too long: " + verdict);
            return kExitCutShort;
        case ScanEnd::kReadFailed:
            break;
    }
    return context.fail(input.name, verdict);
}

// Runs `one` on every FILE in turn, stopping when standard output failed; the
// worst status wins (2 over 1 over 0).
template <typename One>
int eachFile(Context& context, const Options& options, One one) {
    if (!context.outputUsable()) {
        return kExitError;
    }
    int worst = kExitOk;
    for (std::size_t at = 0; at < options.files.size() && !context.out.failed(); ++at) {
        worst = std::max(worst, one(context, options, at));
    }
    return worst;
}

// Reports that writing the packed records to `name` failed; kExitError.
int failWrite(Context& context, const std::string& name, int error) {
    return name == kStandardOutputName ? context.failOutput(error)
                                       : context.fail(name, "cannot write: " + reasonOf(error));
}

// Writes every record of `input` through a writer to `output`; returns the exit
// status, having reported any failure (`name` names the output).
int packRecords(Context& context, PackInput& input, StdioWriteStream* output,
                const std::string& name) {
    KsFileMgr writer(output);
    std::uint16_t tag = 0;
    std::string data;
    for (std::uint64_t record = 0; input.next(tag, data); ++record) {
        if (input.reserved() != 0) {
            output->setReserved(record, input.reserved());
        }
        const auto length = static_cast<std::uint16_t>(data.size());
        if (writer.writeNextTag(tag, length, data.data()) == 0) {
            return failWrite(context, name, output->error());
        }
    }
    if (!input.error().empty()) {
        std::fprintf(context.io.err, "ksrec: %s\n", input.error().c_str());
        return kExitError;
    }
    if (writer.close() != 0) {
        return failWrite(context, name, output->error());
    }
    return kExitOk;
}

int runPack(Context& context, const Options& options) {
    const std::string& file = options.files.front();
    const bool toStandardOutput = isStandardStream(file);
    if (toStandardOutput && !context.outputUsable()) {
        return kExitError;
    }
    Input source(options.input, context.io);
    if (source.stream == nullptr) {
        return context.fail(source.name, source.error);
    }
    PackInput input(source.stream, source.name, options.json);
    if (toStandardOutput) {
        return packRecords(context, input, new StdioWriteStream(context.io.out),
                           kStandardOutputName);
    }
    ReplacementFile replacement;
    std::string error;
    const std::string name = quotedName(file);
    if (!replacement.create(file, error)) {
        return context.fail(name, error);
    }
    const int status =
        packRecords(context, input, new StdioWriteStream(replacement.stream()), name);
    if (status != kExitOk) {
        return status;
    }
    if (!replacement.commit(error)) {
        return context.fail(name, error);
    }
    return kExitOk;
}

int dispatch(Context& context, const Options& options) {
    switch (options.command) {
        case Command::kDump:
            return eachFile(context, options, dumpOne);
        case Command::kStats:
            return eachFile(context, options, statsOne);
        case Command::kCheck:
            return eachFile(context, options, checkOne);
        case Command::kCat:
            return eachFile(context, options, catOne);
        case Command::kPack:
            return runPack(context, options);
        case Command::kNone:
            break;
    }
    return kExitError;
}

}  // namespace

int runCommand(const Options& options, const Io& io) {
    Context context{io, TextOutput(io.out)};
    const int status = dispatch(context, options);
    if (context.outputReported) {
        return kExitError;
    }
    if (!context.out.flush()) {
        return context.failOutput(context.out.reason());
    }
    return status;
}

}  // namespace ksrec
