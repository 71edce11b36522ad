// SPDX-License-Identifier: MIT
// ksrec: looks inside, checks and makes tagged record files. See `ksrec --help`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"

int main(int argc, char** argv) {
    ksrec::Options options;
    std::string error;
    if (!ksrec::parseOptions(argc, argv, options, error)) {
        const char* name = ksrec::commandName(options.command);
        if (!error.empty()) {
            std::fprintf(stderr, "ksrec: %s\n", error.c_str());
        }
        std::fprintf(stderr, "Try 'ksrec %s%s--help'.\n", name, *name != '\0' ? " " : "");
        return ksrec::kExitError;
    }
    int status = 0;
    if (options.version) {
        std::fputs(ksrec::versionText().c_str(), stdout);
    } else if (options.help) {
        std::fputs(ksrec::helpText(options.command).c_str(), stdout);
    } else {
        status = ksrec::runCommand(options, ksrec::Io{stdin, stdout, stderr});
    }
    // Output that never arrived (a full disk, a closed pipe) is a failure too.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "ksrec: standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return ksrec::kExitError;
    }
    return status;
}
