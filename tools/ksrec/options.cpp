#include "options.h"

#include <cstring>

namespace ksrec {
namespace {

struct CommandInfo {
    Command command;
    const char* name;
    const char* help;
    const char* exitOne;  // what exit status 1 means, or null when the command has none
    const char* exitTwo;  // what exit status 2 means
};

// The exit-status part of a command's help text.
std::string exitStatus(const CommandInfo& info) {
    std::string text = "\nExit status:\n  0  success\n";
    if (info.exitOne != nullptr) {
        text += std::string("  1  ") + info.exitOne + "\n";
    }
    return text + "  2  " + info.exitTwo + "\n";
}

constexpr const char* kCutShort = "FILE ends inside a record, or holds a record too long to read";
constexpr const char* kCannotRead = "usage error, or FILE cannot be read";

constexpr CommandInfo kCommands[] = {
    {Command::kDump, "dump",
     "usage: ksrec dump [--json] FILE\n"
     "\n"
     "Lists the records of FILE, one row each: its index (from 0), the byte offset\n"
     "of its header, its tag in decimal and hex, its data length, and the first 16\n"
     "data bytes in hex and as ASCII ('.' for bytes that do not print). A summary line\n"
     "follows.\n"
     "\n"
     "  --json  print one JSON object per line and record instead, with the whole\n"
     "          data in hex: "
     "{\"index\":0,\"offset\":0,\"tag\":5,\"length\":3,\"data\":\"616263\"}\n"
     "  --help  print this text\n"
     "\n"
     "When FILE ends inside a record, the whole records are listed and the cut one is\n"
     "reported on standard error.\n",
     kCutShort, kCannotRead},
    {Command::kStats, "stats",
     "usage: ksrec stats FILE\n"
     "\n"
     "Counts the records and data bytes of FILE for each tag, in order of tag, with a\n"
     "total line.\n"
     "\n"
     "  --help  print this text\n",
     kCutShort, kCannotRead},
    {Command::kCheck, "check",
     "usage: ksrec check FILE\n"
     "\n"
     "Reads all of FILE and prints one line: that it is whole, with its counts, or\n"
     "where it ends inside a record: the record's index (from 0, as in dump) and\n"
     "offset, whether inside its 6-byte header or its data, and how many bytes were\n"
     "expected and are present.\n"
     "\n"
     "  --help  print this text\n",
     kCutShort, kCannotRead},
    {Command::kPack, "pack",
     "usage: ksrec pack FILE < INPUT\n"
     "\n"
     "Writes the records read from standard input to FILE, one record per line:\n"
     "  TAG HEX      data as pairs of hex digits, blanks allowed between pairs\n"
     "  TAG \"TEXT\"   data as text with C escapes (\\n \\t \\\\ \\\" \\0 \\ooo \\xHH ...)\n"
     "  TAG          a record without data\n"
     "TAG is decimal or 0x-hex, at most 65535; data is at most 16377 bytes. Blank\n"
     "lines and lines starting with # are skipped.\n"
     "\n"
     "FILE is written under a temporary name beside it and renamed once complete: on\n"
     "any error it is left as it was, or not created.\n"
     "\n"
     "  --help  print this text\n",
     nullptr,
     "usage error, bad input (reported with its line number), or FILE cannot be\n"
     "     written"},
};

constexpr const char* kGeneralHelp =
    "usage: ksrec COMMAND [OPTIONS] FILE\n"
    "\n"
    "Looks inside, checks and makes tagged record files: a plain sequence of\n"
    "records, each a 6-byte header (tag, data length and a 0 word, 16 bits\n"
    "little-endian each) followed by up to 16377 data bytes.\n"
    "\n"
    "Commands:\n"
    "  dump [--json] FILE  list the records with a preview of their data\n"
    "  stats FILE          count records and data bytes per tag\n"
    "  check FILE          tell whether FILE is whole or where it is cut short\n"
    "  pack FILE           write FILE from records given on standard input\n"
    "\n"
    "Run 'ksrec COMMAND --help' for the details of a command.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  FILE ends inside a record, or holds a record too long to read (dump, stats,\n"
    "     check)\n"
    "  2  usage error, FILE cannot be read or written, or bad input to pack\n";

const CommandInfo* find(Command command) {
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options();
    int at = 1;
    if (at < argc && (std::strcmp(argv[at], "--help") == 0 || std::strcmp(argv[at], "-h") == 0)) {
        options.help = true;
        return true;
    }
    if (at >= argc) {
        error = "missing COMMAND";
        return false;
    }
    for (const CommandInfo& info : kCommands) {
        if (std::strcmp(argv[at], info.name) == 0) {
            options.command = info.command;
        }
    }
    if (options.command == Command::kNone) {
        error = std::string("unknown command '") + argv[at] + "'";
        return false;
    }
    bool optionsEnded = false;
    bool haveFile = false;
    for (++at; at < argc; ++at) {
        const char* arg = argv[at];
        if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsEnded = true;
            } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                options.help = true;
            } else if (std::strcmp(arg, "--json") == 0 && options.command == Command::kDump) {
                options.json = true;
            } else {
                error = std::string("unknown option '") + arg + "'";
                return false;
            }
        } else if (haveFile) {
            error = std::string("unexpected argument '") + arg + "'";
            return false;
        } else {
            options.file = arg;
            haveFile = true;
        }
    }
    if (!haveFile && !options.help) {
        error = "missing FILE";
        return false;
    }
    return true;
}

std::string helpText(Command command) {
    const CommandInfo* info = find(command);
    if (info == nullptr) {
        return kGeneralHelp;
    }
    return std::string(info->help) + exitStatus(*info);
}

const char* commandName(Command command) {
    const CommandInfo* info = find(command);
    return info != nullptr ? info->name : "";
}

}  // namespace ksrec
