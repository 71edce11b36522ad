// ksrec: looks inside, checks and makes tagged record files. See `ksrec --help`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"

namespace {

int runCommand(const ksrec::Options& options) {
    using ksrec::Command;
    switch (options.command) {
        case Command::kDump:
            return ksrec::runDump(options.file, options.json);
        case Command::kStats:
            return ksrec::runStats(options.file);
        case Command::kCheck:
            return ksrec::runCheck(options.file);
        case Command::kPack:
            return ksrec::runPack(options.file, stdin);
        case Command::kNone:
            break;
    }
    return ksrec::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    ksrec::Options options;
    std::string error;
    if (!ksrec::parseOptions(argc, argv, options, error)) {
        const char* name = ksrec::commandName(options.command);
        std::fprintf(stderr, "ksrec: %s\nTry 'ksrec %s%s--help'.\n", error.c_str(), name,
                     *name != '\0' ? " " : "");
        return ksrec::kExitError;
    }
    int status = 0;
    if (options.help) {
        std::fputs(ksrec::helpText(options.command).c_str(), stdout);
    } else {
        status = runCommand(options);
    }
    // Output that never arrived (a full disk, a closed pipe) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "ksrec: standard output: %s\n", std::strerror(errno));
        return ksrec::kExitError;
    }
    return status;
}
