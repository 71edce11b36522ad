// The command line of ksrec: `ksrec COMMAND [OPTIONS] FILE`, and its help texts.
#ifndef VORAD_TOOLS_KSREC_OPTIONS_H
#define VORAD_TOOLS_KSREC_OPTIONS_H

#include <string>

namespace ksrec {

// Exit statuses, the same for every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCutShort = 1;  // the file ends inside a record, or one is unreadable
inline constexpr int kExitError = 2;     // usage, a file that cannot be read or written, bad input

enum class Command { kNone, kDump, kStats, kCheck, kPack };

struct Options {
    Command command = Command::kNone;
    bool help = false;  // --help: print the command's help (the general one without a command)
    bool json = false;  // dump --json
    std::string file;
};

// Parses argv. False with `error` set (e.g. "unknown option '--x'") on a usage
// error; with `help` set, FILE may be missing.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The help text of a command (kNone: of ksrec as a whole), ending in a line end.
std::string helpText(Command command);

// The command's name as typed ("" for kNone).
const char* commandName(Command command);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_OPTIONS_H
