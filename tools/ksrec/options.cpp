// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "pack_parser.h"

#ifndef KSREC_VERSION
#error "KSREC_VERSION must name the project version"
#endif

namespace ksrec {
namespace {

// Options that take a value, and the commands that accept each option.
enum OptionBit : unsigned { kJson = 1, kTag = 2, kIndex = 4, kInput = 8 };

// Turns the command line into an Options value and supplies the help, version and command-name
// texts. The kCommands table drives it: parseOptions finds the row for the command word,
// parseOption admits an option only when that row's `accepted` mask has its bit, and helpText
// joins the row's help with its exit statuses. Parsing runs left to right and stops at the first
// error. The index `at` is shared by reference, so that an option can consume the argument after
// it.
struct CommandInfo {
    Command command;
    const char* name;
    unsigned accepted;  // OptionBit values
    const char* help;
    const char* exitOne;  // what exit status 1 means, or null when the command has none
    const char* exitTwo;  // what exit status 2 means
};

// The exit-status part of a command's help text.
std::string exitStatus(const CommandInfo& info) {
    // Status 0 reads the same for each command, so it is written here and not kept in the table.
    std::string text = "\nExit status:\n  0  success\n";
    // Only pack has a null `exitOne`; its help goes from status 0 straight to 2.
    if (info.exitOne != nullptr) {
        text += std::string("  1  ") + info.exitOne + "\n";
    }
    // A text of more than one line has to bring its own indent: pack's second line starts with
    // five blanks, the width of "  2  ".
    return text + "  2  " + info.exitTwo + "\n";
}

// Shared by the four commands that read a record file, so their help texts agree on status 1.
constexpr const char* kCutShort =
    "FILE ends inside a record, or holds a record longer than a writer makes";
constexpr const char* kCannotRead = "usage error, or FILE cannot be read";

// One row per command, and none for kNone, which find relies on to report "no command". The mask
// decides what is accepted while the help text only describes it, so a new option has to be added
// to both. The order of the rows does not matter, as lookups compare the command or its name.
constexpr CommandInfo kCommands[] = {
    {Command::kDump, "dump", kJson | kTag,
     "usage: ksrec dump [--json] [--tag T]... FILE\n"
     "\n"
     "Lists the records of FILE, one row each: its index (from 0), the byte offset\n"
     "of its header, its tag in decimal and hex, its data length, and the first 16\n"
     "data bytes in hex and as ASCII ('.' for bytes that do not print). A summary line\n"
     "of the records listed follows. FILE '-' is standard input.\n"
     "\n"
     "  --json   print one JSON object per line and record instead, with the whole\n"
     "           data in hex: "
     "{\"index\":0,\"offset\":0,\"tag\":5,\"length\":3,\"data\":\"616263\"}\n"
     "           ('ksrec pack --json' reads these lines back)\n"
     "  --tag T  list only the records with tag T (decimal or 0x-hex); may be given\n"
     "           more than once\n"
     "  --help   print this text\n"
     "\n"
     "When FILE ends inside a record, the whole records are listed and the cut one is\n"
     "reported on standard error.\n",
     kCutShort, kCannotRead},
    {Command::kStats, "stats", kTag,
     "usage: ksrec stats [--tag T]... FILE\n"
     "\n"
     "Counts the records and data bytes of FILE for each tag, in order of tag, with a\n"
     "total line. FILE '-' is standard input.\n"
     "\n"
     "  --tag T  count only the records with tag T (decimal or 0x-hex); may be given\n"
     "           more than once\n"
     "  --help   print this text\n",
     kCutShort, kCannotRead},
    {Command::kCheck, "check", 0,
     "usage: ksrec check FILE\n"
     "\n"
     "Reads all of FILE and prints one line: that it is whole, with its counts, or\n"
     "where it stops: the record's index (from 0, as in dump) and offset, whether it\n"
     "ends inside its 6-byte header or its data and how many bytes were expected and\n"
     "are present, or that its length is over the 16377 bytes a writer makes. FILE '-'\n"
     "is standard input.\n"
     "\n"
     "  --help  print this text\n",
     kCutShort, kCannotRead},
    {Command::kCat, "cat", kTag | kIndex,
     "usage: ksrec cat [--tag T]... [--index I]... FILE\n"
     "\n"
     "Writes the data bytes of the chosen records of FILE to standard output, raw and\n"
     "in file order, with nothing between records. A record is chosen when its tag\n"
     "is one given with --tag or its index one given with --index; with neither, every\n"
     "record is. FILE '-' is standard input.\n"
     "\n"
     "  --tag T    choose the records with tag T (decimal or 0x-hex)\n"
     "  --index I  choose the record with index I (from 0, as in dump)\n"
     "  --help     print this text\n"
     "\n"
     "When FILE ends inside a record, the data of the whole records has been written\n"
     "and the cut one is reported on standard error.\n",
     kCutShort, kCannotRead},
    {Command::kPack, "pack", kJson | kInput,
     "usage: ksrec pack [--json] [--input INPUT] FILE\n"
     "\n"
     "Writes the records read from INPUT (standard input by default) to FILE, one\n"
     "record per line:\n"
     "  TAG HEX      data as pairs of hex digits, blanks allowed between pairs\n"
     "  TAG \"TEXT\"   data as text with C escapes (\\n \\t \\\\ \\\" \\0 \\ooo \\xHH ...)\n"
     "  TAG          a record without data\n"
     "TAG is decimal or 0x-hex, at most 65535; data is at most 16377 bytes. Blank\n"
     "lines and lines starting with # are skipped.\n"
     "\n"
     "  --json          read the JSON objects that 'ksrec dump --json' prints instead,\n"
     "                  one after another: \"tag\" and \"data\" (hex) are needed,\n"
     "                  \"length\" must match the data, \"index\" and \"offset\" are\n"
     "                  ignored\n"
     "  --input INPUT   read INPUT instead of standard input ('-' is standard input)\n"
     "  --help          print this text\n"
     "\n"
     "FILE is written under a temporary name beside it and renamed over it once\n"
     "complete, keeping its mode and, where allowed, its owner: on any error it is\n"
     "left as it was, or not created. A symbolic link is followed and the file it\n"
     "names is replaced; the link stays. A file with more than one name (hard link)\n"
     "is refused, as renaming would split its names, and so is anything that is not\n"
     "a regular file. FILE '-' writes the records to standard output as they come.\n",
     nullptr,
     "usage error, bad input (reported as INPUT:LINE:), or FILE cannot be\n"
     "     written or replaced"},
};

// Written out by hand and not built from kCommands, so a command or option added to the table has
// to be added here too.
constexpr const char* kGeneralHelp =
    "usage: ksrec COMMAND [OPTIONS] FILE\n"
    "       ksrec help [COMMAND]\n"
    "       ksrec --version\n"
    "\n"
    "Looks inside, checks and makes tagged record files: a plain sequence of\n"
    "records, each a 6-byte header (tag, data length and a 0 word, 16 bits\n"
    "little-endian each) followed by up to 16377 data bytes. FILE '-' is standard\n"
    "input, or standard output for pack.\n"
    "\n"
    "Commands:\n"
    "  dump [--json] [--tag T]... FILE\n"
    "      list the records with a preview of their data\n"
    "  stats [--tag T]... FILE\n"
    "      count records and data bytes per tag\n"
    "  check FILE\n"
    "      tell whether FILE is whole or where it stops\n"
    "  cat [--tag T]... [--index I]... FILE\n"
    "      write the data of the chosen records raw\n"
    "  pack [--json] [--input INPUT] FILE\n"
    "      write FILE from records given as text or JSON\n"
    "  help [COMMAND]\n"
    "      print this text, or the help of COMMAND\n"
    "\n"
    "  -h, --help     print this text ('ksrec COMMAND --help': a command's)\n"
    "  -V, --version  print the version of ksrec\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  FILE ends inside a record, or holds a record longer than a writer makes\n"
    "     (dump, stats, check, cat)\n"
    "  2  usage error, FILE cannot be read or written, or bad input to pack\n";

// The pointer leads into the static table: it stays valid for the whole run and is not to be
// freed.
const CommandInfo* find(Command command) {
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return &info;
        }
    }
    // Reached for kNone, which helpText turns into the general help and commandName into "".
    return nullptr;
}

// Names must match in full and in case: "dump" is found, "du" and "Dump" are not. The word "help"
// has no row, so parseOptions deals with it before it calls this.
const CommandInfo* findByName(const char* name) {
    for (const CommandInfo& info : kCommands) {
        if (std::strcmp(name, info.name) == 0) {
            return &info;
        }
    }
    return nullptr;
}

// parseOption uses this as well, so -h works after a command just as --help does.
bool isHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

bool isVersion(const char* arg) {
    return std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0;
}

// Decimal digits only, so "", "+1" and "0x10" are refused. `index` may have been written even when
// the result is false: "12a" leaves 12 in it.
bool parseIndex(std::string_view text, std::uint64_t& index) {
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // The error code catches overflow: 18446744073709551615 is the largest index taken, and one
    // more is out of range.
    return digits && error == std::errc() && end == text.data() + text.size();
}

// ksrec help [COMMAND]
bool parseHelpCommand(int argc, const char* const* argv, Options& options, std::string& error) {
    options.help = true;
    // argv[2] is the one optional COMMAND, so argc is at most 3 and the first surplus argument is
    // argv[3].
    if (argc > 3) {
        error = std::string("unexpected argument '") + argv[3] + "'";
        return false;
    }
    // Without a COMMAND, `options.command` stays kNone and helpText gives the general text.
    if (argc == 3) {
        const CommandInfo* info = findByName(argv[2]);
        if (info == nullptr) {
            error = std::string("unknown command '") + argv[2] + "'";
            return false;
        }
        options.command = info->command;
    }
    return true;
}

// Takes the value of a value option `name`, given as "--name=VALUE" in `arg` or
// as the next argument. Null when it has none (`error` set).
const char* optionValue(const char* name, int argc, const char* const* argv, int& at,
                        std::string& error) {
    // The caller has matched `arg` with isValueOption, so the character after the name is either
    // '=' or the end of the string.
    const char* arg = argv[at];
    const std::size_t length = std::strlen(name);
    // For "--tag=5" the name is 5 characters long, arg[5] is '=' and the value starts at arg + 6.
    // "--tag=" gives an empty string, not null, and it is left to the caller to judge.
    if (arg[length] == '=') {
        return arg + length + 1;
    }
    if (at + 1 >= argc) {
        error = std::string("option '") + name + "' needs a value";
        return nullptr;
    }
    // Moving `at` onto the value makes the loop in parseOptions step past it. The next argument is
    // taken whatever it looks like: in "--tag --json" the value is "--json".
    return argv[++at];
}

// Whether `arg` is the option `name`, alone or as "--name=VALUE".
bool isValueOption(const char* arg, const char* name) {
    // When the first `length` characters match, arg[length] is at worst the terminator, so reading
    // it stays inside the string. It also tells "--tag" from "--tags".
    const std::size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

// One option of a command at argv[at]; false with `error` set.
bool parseOption(const CommandInfo& info, int argc, const char* const* argv, int& at,
                 Options& options, std::string& error) {
    const char* arg = argv[at];
    // Needs no bit in `accepted`, so each command has it. Parsing goes on afterwards, and a bad
    // option later in the line is still an error.
    if (isHelp(arg)) {
        options.help = true;
        return true;
    }
    // Compared in full, so "--json=1" ends up as an unknown option. So does an option whose bit
    // the command lacks, such as --json after stats.
    if ((info.accepted & kJson) != 0 && std::strcmp(arg, "--json") == 0) {
        options.json = true;
        return true;
    }
    if ((info.accepted & kTag) != 0 && isValueOption(arg, "--tag")) {
        // This may advance `at`, but `arg` still points to the option itself.
        const char* value = optionValue("--tag", argc, argv, at, error);
        std::uint16_t tag = 0;
        std::string reason;
        if (value == nullptr) {
            return false;
        }
        if (!parseTag(value, tag, reason)) {
            error = "--tag: " + reason;
            return false;
        }
        // Repeated options add up. Duplicates are kept and change nothing, as Selection::chooses
        // only asks whether a value is present.
        options.selection.tags.push_back(tag);
        return true;
    }
    if ((info.accepted & kIndex) != 0 && isValueOption(arg, "--index")) {
        const char* value = optionValue("--index", argc, argv, at, error);
        std::uint64_t index = 0;
        if (value == nullptr) {
            return false;
        }
        if (!parseIndex(value, index)) {
            error = std::string("--index: '") + value + "' is not a record index";
            return false;
        }
        options.selection.indexes.push_back(index);
        return true;
    }
    if ((info.accepted & kInput) != 0 && isValueOption(arg, "--input")) {
        const char* value = optionValue("--input", argc, argv, at, error);
        if (value == nullptr) {
            return false;
        }
        // A repeated --input replaces the one before it.
        options.input = value;
        return true;
    }
    error = std::string("unknown option '") + arg + "'";
    return false;
}

}  // namespace

// The two lists widen the choice and do not narrow it: with --tag 5 --index 0, record 0 is chosen
// whatever its tag, along with each record of tag 5. The choosesAll test is needed because empty
// lists match nothing by themselves.
bool Selection::chooses(std::uint64_t index, std::uint16_t tag) const {
    return choosesAll() || std::find(tags.begin(), tags.end(), tag) != tags.end() ||
           std::find(indexes.begin(), indexes.end(), index) != indexes.end();
}

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    // Starts from the defaults, so nothing left in a reused Options, such as earlier tags, is
    // carried over.
    options = Options();
    int at = 1;
    // As with other tools, what follows --help or --version is not looked at.
    if (at < argc && (isHelp(argv[at]) || isVersion(argv[at]))) {
        options.help = isHelp(argv[at]);
        // One of the two tests has matched here, so what is not help is version.
        options.version = !options.help;
        return true;
    }
    if (at >= argc) {
        error = "missing COMMAND";
        return false;
    }
    if (std::strcmp(argv[at], "help") == 0) {
        return parseHelpCommand(argc, argv, options, error);
    }
    const CommandInfo* info = findByName(argv[at]);
    if (info == nullptr) {
        error = std::string("unknown command '") + argv[at] + "'";
        return false;
    }
    // Set before the options are read, so that after an error main can name the command in its
    // "Try 'ksrec dump --help'" hint.
    options.command = info->command;
    bool optionsEnded = false;
    bool haveFile = false;
    // The first ++at steps over the command word.
    for (++at; at < argc; ++at) {
        const char* arg = argv[at];
        // A lone "-" is not an option but the FILE that stands for a standard stream. After "--" a
        // name such as "-x" is a FILE too. Options and FILE may come in either order.
        if (!optionsEnded && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                optionsEnded = true;
            } else if (!parseOption(*info, argc, argv, at, options, error)) {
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
    // Checked only after the whole line is read, since --help may follow anywhere and makes FILE
    // optional.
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
    // The command's own text already ends in a line end, and exitStatus begins with another, which
    // makes the blank line between them.
    return std::string(info->help) + exitStatus(*info);
}

std::string versionText() {
    // KSREC_VERSION has to expand to a string, not a bare number, for this to be a concatenation.
    return std::string("ksrec ") + KSREC_VERSION + "\n";
}

const char* commandName(Command command) {
    const CommandInfo* info = find(command);
    // Empty rather than null, because main tests its first character and prints it with %s.
    return info != nullptr ? info->name : "";
}

}  // namespace ksrec
