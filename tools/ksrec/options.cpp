// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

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

// One row of kCommands: it ties a command to its typed name, the options it takes and its help. A
// new command needs a row here, a Command value and a mention in kGeneralHelp, whose command list
// is written by hand.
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
    // The text opens with a line end because a command's help already closes its last line, so a
    // blank line separates the two. For pack, whose exitOne is null, the list goes from 0 straight
    // to 2.
    std::string text = "\nExit status:\n  0  success\n";
    if (info.exitOne != nullptr) {
        text += std::string("  1  ") + info.exitOne + "\n";
    }
    // The prefix is five characters wide, so an exitTwo that runs over two lines, as pack's does,
    // indents its second line by five blanks itself.
    return text + "  2  " + info.exitTwo + "\n";
}

// The options every command takes, closing its option list.
#define KSREC_COMMON_OPTIONS                                                          \
    "  -h, --help      print this text\n"                                             \
    "  -V, --version   print the version of ksrec\n"                                  \
    "\n"                                                                              \
    "Long options may be shortened to any unambiguous beginning; short ones may be\n" \
    "bundled (-jt 5). '--' ends the options.\n"

// Exit status 1, shared by the four commands that read a record file. It describes kExitCutShort
// and has to change with it.
constexpr const char* kCutShort =
    "FILE ends inside a record, or holds a record longer than a writer makes";
constexpr const char* kCannotRead = "usage error, or FILE cannot be read";

// Both lookups below search this table in order, and the second field decides which options
// getopt_long will recognize. An option bit added to a row therefore has to be matched by its help
// text, which is not generated from the bits.
constexpr CommandInfo kCommands[] = {
    {Command::kDump, "dump", kJson | kTag,
     "usage: ksrec dump [-j] [-t T]... FILE...\n"
     "\n"
     "Lists the records of FILE, one row each: its index (from 0), the byte offset\n"
     "of its header, its tag in decimal and hex, its data length, and the first 16\n"
     "data bytes in hex and as ASCII ('.' for bytes that do not print). A summary line\n"
     "of the records listed follows. FILE '-' is standard input.\n"
     "\n"
     "  -j, --json      print one JSON object per line and record instead, with the\n"
     "                  whole data in hex:\n"
     "                  "
     "{\"index\":0,\"offset\":0,\"tag\":5,\"length\":3,\"data\":\"616263\"}\n"
     "                  (\"reserved\" before \"data\" when the header's reserved word\n"
     "                  is not 0; 'ksrec pack --json' reads these lines back)\n"
     "  -t, --tag=T     list only the records with tag T (decimal or 0x-hex); may be\n"
     "                  given more than once\n" KSREC_COMMON_OPTIONS "\n"
     "When FILE ends inside a record, the whole records are listed and the cut one is\n"
     "reported on standard error.\n",
     kCutShort, kCannotRead},
    {Command::kStats, "stats", kTag,
     "usage: ksrec stats [-t T]... FILE...\n"
     "\n"
     "Counts the records and data bytes of FILE for each tag, in order of tag, with a\n"
     "total line. FILE '-' is standard input.\n"
     "\n"
     "  -t, --tag=T     count only the records with tag T (decimal or 0x-hex); may\n"
     "                  be given more than once\n" KSREC_COMMON_OPTIONS,
     kCutShort, kCannotRead},
    {Command::kCheck, "check", 0,
     "usage: ksrec check FILE...\n"
     "\n"
     "Reads all of FILE and prints one line: that it is whole, with its counts, or\n"
     "where it stops: the record's index (from 0, as in dump) and offset, whether it\n"
     "ends inside its 6-byte header or its data and how many bytes were expected and\n"
     "are present, or that its length is over the 16377 bytes a writer makes. FILE '-'\n"
     "is standard input.\n"
     "\n" KSREC_COMMON_OPTIONS,
     kCutShort, kCannotRead},
    {Command::kCat, "cat", kTag | kIndex,
     "usage: ksrec cat [-t T]... [-n I]... FILE...\n"
     "\n"
     "Writes the data bytes of the chosen records of FILE to standard output, raw and\n"
     "in file order, with nothing between records. A record is chosen when its tag\n"
     "is one given with --tag or its index one given with --index; with neither, every\n"
     "record is. FILE '-' is standard input.\n"
     "\n"
     "  -t, --tag=T     choose the records with tag T (decimal or 0x-hex)\n"
     "  -n, --index=I   choose the record with index I (from 0, as in dump)\n" KSREC_COMMON_OPTIONS
     "\n"
     "When FILE ends inside a record, the data of the whole records has been written\n"
     "and the cut one is reported on standard error.\n",
     kCutShort, kCannotRead},
    {Command::kPack, "pack", kJson | kInput,
     "usage: ksrec pack [-j] [-i INPUT] FILE\n"
     "\n"
     "Writes the records read from INPUT (standard input by default) to FILE, one\n"
     "record per line:\n"
     "  TAG HEX      data as pairs of hex digits, blanks allowed between pairs\n"
     "  TAG \"TEXT\"   data as text with C escapes (\\n \\t \\\\ \\\" \\0 \\ooo \\xHH ...)\n"
     "  TAG          a record without data\n"
     "TAG is decimal or 0x-hex, at most 65535; data is at most 16377 bytes. Blank\n"
     "lines and lines starting with # are skipped.\n"
     "\n"
     "  -j, --json      read the JSON objects that 'ksrec dump --json' prints instead,\n"
     "                  one after another: \"tag\" and \"data\" (hex) are needed,\n"
     "                  \"length\" must match the data, \"reserved\" is the\n"
     "                  header's reserved word (0 when left out), \"index\" and\n"
     "                  \"offset\" are ignored\n"
     "  -i, --input=INPUT\n"
     "                  read INPUT instead of standard input ('-' is standard "
     "input)\n" KSREC_COMMON_OPTIONS "\n"
     "FILE is written as a new file beside it and renamed over it once complete,\n"
     "keeping its mode, its owner where allowed, its access list and extended\n"
     "attributes (refused where one cannot be copied), but not its timestamps: on\n"
     "any error it is left as it was, or not created. A symbolic link is followed\n"
     "and the file it names is replaced; the link stays. A file with more than one\n"
     "name (hard link) is refused, as renaming would split its names, and so is\n"
     "anything that is not a regular file. FILE '-' writes the records to standard\n"
     "output as they come.\n",
     nullptr,
     "usage error, bad input (reported as INPUT:LINE:), or FILE cannot be\n"
     "     written or replaced"},
};

// The text for Command::kNone. It carries its own exit statuses, covering all commands at once, so
// helpText() returns it without adding exitStatus().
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
    "  dump [-j] [-t T]... FILE...\n"
    "      list the records with a preview of their data\n"
    "  stats [-t T]... FILE...\n"
    "      count records and data bytes per tag\n"
    "  check FILE...\n"
    "      tell whether FILE is whole or where it stops\n"
    "  cat [-t T]... [-n I]... FILE...\n"
    "      write the data of the chosen records raw\n"
    "  pack [-j] [-i INPUT] FILE\n"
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

// Every Command but kNone has a row, so null means that no command was chosen. helpText() and
// commandName() rely on that for their general answers.
const CommandInfo* find(Command command) {
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return &info;
        }
    }
    return nullptr;
}

// The whole name must match, in lower case: unlike long options, commands have no short forms, so
// "dum" is unknown. "help" has no row either; parseOptions() handles it before looking here.
const CommandInfo* findByName(const char* name) {
    for (const CommandInfo& info : kCommands) {
        if (std::strcmp(name, info.name) == 0) {
            return &info;
        }
    }
    return nullptr;
}

// Accepts decimal digits only, so "0x10", "-1", "+1" and "" fail, although a tag may be given in
// hex. A number beyond 64 bits, such as 18446744073709551616, fails through the error code of
// from_chars. After a failure `index` may still hold a number (12 for "12x"), so callers must look
// at the result first.
bool parseIndex(std::string_view text, std::uint64_t& index) {
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return digits && error == std::errc() && end == text.data() + text.size();
}

// The long options of every command, each with its short form; a command's table
// holds those its `accepted` bits allow.
struct OptionInfo {
    // A bit of 0 passes every filter in GetoptTable, which is how --help and --version stay
    // available before the command and after any of them.
    unsigned bit;        // OptionBit, 0 for --help and --version
    option getoptEntry;  // the long option and, in val, its short form
};

// The flag pointer is null in each entry, so getopt_long returns val for the long form and the
// same letter for the short one; takeOption() then needs a single case for both. A new option
// needs an OptionBit, an entry here, a case in takeOption() and its bit in the rows of the
// commands that take it.
constexpr OptionInfo kOptionTable[] = {
    {0, {"help", no_argument, nullptr, 'h'}},
    {0, {"version", no_argument, nullptr, 'V'}},
    {kJson, {"json", no_argument, nullptr, 'j'}},
    {kTag, {"tag", required_argument, nullptr, 't'}},
    {kIndex, {"index", required_argument, nullptr, 'n'}},
    {kInput, {"input", required_argument, nullptr, 'i'}},
};

// getopt_long's option table and short option string for options `accepted`.
struct GetoptTable {
    // The entries point at the names in kOptionTable, which are string literals, so copying them
    // is enough.
    std::vector<option> longOptions;
    std::string shortOptions;

    // With `stopAtOperand`, the first operand ends the options; else options and
    // operands may mix, as with GNU tools.
    GetoptTable(unsigned accepted, bool stopAtOperand) : shortOptions(stopAtOperand ? "+" : "") {
        // For dump, which accepts kJson | kTag (3), this gives "hVjt:"; for the pass before the
        // command, with nothing accepted, "+hV". The colon tells getopt that the letter before it
        // needs a value.
        for (const OptionInfo& info : kOptionTable) {
            if (info.bit == 0 || (accepted & info.bit) != 0) {
                longOptions.push_back(info.getoptEntry);
                shortOptions += static_cast<char>(info.getoptEntry.val);
                if (info.getoptEntry.has_arg == required_argument) {
                    shortOptions += ':';
                }
            }
        }
        // getopt_long finds the end of the table by this all-zero entry.
        longOptions.push_back(option{nullptr, 0, nullptr, 0});
    }
};

// Takes one option's value into `options`; false with `error` set.
bool takeOption(int letter, const char* value, Options& options, std::string& error) {
    // `value` is getopt's optarg, which has no meaning for h, V and j. Only t, n and i read it,
    // and their required_argument entries make getopt refuse them without a value.
    switch (letter) {
        case 'h':
            options.help = true;
            return true;
        case 'V':
            options.version = true;
            return true;
        case 'j':
            options.json = true;
            return true;
        case 't': {
            std::uint16_t tag = 0;
            std::string reason;
            if (!parseTag(value, tag, reason)) {
                error = "--tag: " + reason;
                return false;
            }
            // Repeated options add up, and giving the same tag twice changes nothing, since
            // Selection::chooses() only asks whether it is in the list.
            options.selection.tags.push_back(tag);
            return true;
        }
        case 'n': {
            std::uint64_t index = 0;
            if (!parseIndex(value, index)) {
                error = std::string("--index: '") + shownText(value) + "' is not a record index";
                return false;
            }
            options.selection.indexes.push_back(index);
            return true;
        }
        case 'i':
            // Unlike --tag and --index, a repeated --input replaces the one before it.
            options.input = value;
            return true;
        default:
            // getopt returns '?' for an unknown or ambiguous option or a missing value. `error`
            // stays untouched here, and main() prints nothing of its own when it is empty.
            return false;  // getopt_long has reported it
    }
}

// Runs getopt_long over `args` (args[0] is the name getopt reports as) with the
// options `accepted`; the operands are left in `operands`. False on a usage error,
// with `error` set unless getopt_long already printed its message.
bool parseArguments(std::vector<char*>& args, unsigned accepted, bool stopAtOperand,
                    Options& options, std::vector<std::string>& operands, std::string& error) {
    // The table has to live until the loop is over, as getopt_long gets pointers into it on each
    // call.
    const GetoptTable table(accepted, stopAtOperand);
    // The closing null pointer is not an argument and is left out of the count.
    const int count = static_cast<int>(args.size()) - 1;
    // parseOptions() runs this twice on different arrays. Without the restart the second pass
    // would go on from the first one's position, and in glibc 0, rather than 1, also makes getopt
    // look again at the leading '+' of the option string.
    optind = 0;  // a full start over, also of getopt's internal state
    opterr = 1;
    for (;;) {
        const int letter = getopt_long(count, args.data(), table.shortOptions.c_str(),
                                       table.longOptions.data(), nullptr);
        if (letter == -1) {
            break;
        }
        if (!takeOption(letter, optarg, options, error)) {
            return false;
        }
        // As with other tools, what follows --help or --version is not looked at.
        if (options.help || options.version) {
            // So "dump --help --nonsense" prints the help, while "dump --nonsense --help" is a
            // usage error. The operands are not collected on this path.
            return true;
        }
    }
    // When getopt_long returns -1 it has moved the operands it skipped behind the options, and
    // optind is the first of them. A "--" that ended the options lies before optind and is not an
    // operand.
    for (int at = optind; at < count; ++at) {
        operands.emplace_back(args[static_cast<std::size_t>(at)]);
    }
    return true;
}

// argv from `first` on, behind the program name getopt_long's messages show.
std::vector<char*> argumentsFrom(int argc, const char* const* argv, int first) {
    // Static, because the returned vector holds a pointer to it that is used after this function
    // has ended; an array rather than a literal, because getopt takes char pointers that are not
    // const.
    static char programName[] = "ksrec";
    std::vector<char*> args{programName};
    for (int at = first; at < argc; ++at) {
        // The vector holds copies of the pointers, so permuting them leaves argv itself in its
        // order, and parseOptions() can index argv again for its second pass.
        args.push_back(const_cast<char*>(argv[at]));  // getopt_long permutes, not edits
    }
    // getopt expects a null pointer behind the last argument, as in main's argv; parseArguments()
    // subtracts it from the count.
    args.push_back(nullptr);
    return args;
}

// ksrec help [COMMAND]
bool parseHelpCommand(const std::vector<std::string>& operands, Options& options,
                      std::string& error) {
    // Set before the operands are checked, but on an error parseOptions() returns false and main()
    // does not look at it.
    options.help = true;
    if (operands.size() > 1) {
        error = "unexpected argument '" + shownText(operands[1]) + "'";
        return false;
    }
    if (operands.size() == 1) {
        const CommandInfo* info = findByName(operands[0].c_str());
        if (info == nullptr) {
            error = "unknown command '" + shownText(operands[0]) + "'";
            return false;
        }
        // From here "ksrec help dump" is the same as "ksrec dump --help". Without an operand the
        // command stays kNone, which selects the general help.
        options.command = info->command;
    }
    return true;
}

}  // namespace

bool Selection::chooses(std::uint64_t index, std::uint16_t tag) const {
    // The two lists widen each other: with --tag 5 --index 2, record 2 is chosen even if its tag
    // is 9, and so is every record with tag 5. choosesAll() must be asked first, since searching
    // two empty lists would choose nothing.
    return choosesAll() || std::find(tags.begin(), tags.end(), tag) != tags.end() ||
           std::find(indexes.begin(), indexes.end(), index) != indexes.end();
}

// Works in two passes, since the options allowed depend on the command: the first finds the
// command, the second parses what follows it with that command's table. `error` is written only
// with a message of this code's own, so the caller passes it in empty to tell that case from one
// getopt_long has reported.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options();
    std::vector<std::string> operands;
    // Before the command: only --help and --version; the command ends the options.
    std::vector<char*> args = argumentsFrom(argc, argv, 1);
    // Stopping at the first operand matters: in "ksrec dump -j FILE" getopt would otherwise go on
    // to -j, which this pass does not know, and report it.
    if (!parseArguments(args, 0, true, options, operands, error)) {
        return false;
    }
    if (options.help || options.version) {
        return true;
    }
    if (operands.empty()) {
        error = "missing COMMAND";
        return false;
    }
    // The operands are the tail of argv, so their number gives the command's place. For "ksrec
    // dump -j FILE" argc is 4 and there are 3 operands, so the command is argv[1] and the second
    // pass starts at argv[2].
    const int commandAt = argc - static_cast<int>(operands.size());
    const bool isHelpCommand = operands[0] == "help";
    const CommandInfo* info = isHelpCommand ? nullptr : findByName(operands[0].c_str());
    if (!isHelpCommand && info == nullptr) {
        error = "unknown command '" + shownText(operands[0]) + "'";
        return false;
    }
    // Set before the second pass so that, when it fails, main() can name the command in its "Try
    // 'ksrec dump --help'" line.
    options.command = info != nullptr ? info->command : Command::kNone;
    // parseArguments() appends, so the command and its arguments from the first pass must go
    // first.
    operands.clear();
    args = argumentsFrom(argc, argv, commandAt + 1);
    if (!parseArguments(args, info != nullptr ? info->accepted : 0, false, options, operands,
                        error)) {
        return false;
    }
    // Checked before the operands, so that asking for help does not require a FILE.
    if (options.help || options.version) {
        return true;
    }
    // The help command has to leave here: the lines below use `info`, which is null for it.
    if (isHelpCommand) {
        return parseHelpCommand(operands, options, error);
    }
    if (operands.empty()) {
        error = "missing FILE";
        return false;
    }
    // pack writes a single output, while the other commands take several files.
    if (info->command == Command::kPack && operands.size() > 1) {
        error = "unexpected argument '" + shownText(operands[1]) + "'";
        return false;
    }
    options.files = std::move(operands);
    return true;
}

std::string helpText(Command command) {
    const CommandInfo* info = find(command);
    if (info == nullptr) {
        return kGeneralHelp;
    }
    // The exit statuses come from the command's row, so the help strings in kCommands must not
    // list them too.
    return std::string(info->help) + exitStatus(*info);
}

std::string versionText() {
    return std::string("ksrec ") + KSREC_VERSION + "\n";
}

const char* commandName(Command command) {
    // main() uses the empty name to leave out the blank in its "Try 'ksrec --help'" line, so this
    // must not return null.
    const CommandInfo* info = find(command);
    return info != nullptr ? info->name : "";
}

}  // namespace ksrec
