// SPDX-License-Identifier: MIT
// The command line of ksrec: `ksrec COMMAND [OPTIONS] FILE`, and its help texts.
#ifndef VORAD_TOOLS_KSREC_OPTIONS_H
#define VORAD_TOOLS_KSREC_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ksrec {

// Exit statuses, the same for every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCutShort = 1;  // the input ends inside a record, or one is too long
inline constexpr int kExitError = 2;     // usage, a file that cannot be read or written, bad input

// The name that stands for standard input (dump, stats, check, cat; pack's
// --input) or standard output (pack's FILE).
inline constexpr const char* kStandardStream = "-";

enum class Command { kNone, kDump, kStats, kCheck, kCat, kPack };

// The records that --tag and --index choose: a record is chosen when its tag is
// one of `tags` or its index one of `indexes`; with neither given, every record.
struct Selection {
    std::vector<std::uint16_t> tags;
    std::vector<std::uint64_t> indexes;

    bool chooses(std::uint64_t index, std::uint16_t tag) const;
    bool choosesAll() const { return tags.empty() && indexes.empty(); }
};

struct Options {
    Command command = Command::kNone;
    bool help = false;     // --help: print the command's help (the general one without a command)
    bool version = false;  // --version: print the version
    bool json = false;     // dump --json, pack --json
    Selection selection;   // --tag (dump, stats, cat) and --index (cat)
    std::string input = kStandardStream;  // pack --input
    std::vector<std::string> files;       // one for pack, one or more for the others
};

// Parses argv with getopt_long: bundled short options, unambiguous abbreviations
// of long ones, "--opt=value" or "--opt value", and "--" to end the options.
// False on a usage error, with `error` set (e.g. "missing FILE"), or empty when
// getopt_long has already printed its message (e.g. "ksrec: unrecognized option
// '--x'") on standard error. With `help` or `version` set, FILE may be missing.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The help text of a command (kNone: of ksrec as a whole), ending in a line end.
std::string helpText(Command command);

// "ksrec 1.0.0\n": the project version.
std::string versionText();

// The command's name as typed ("" for kNone).
const char* commandName(Command command);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_OPTIONS_H
