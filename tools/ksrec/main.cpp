// SPDX-License-Identifier: MIT
// ksrec: looks inside, checks and makes tagged record files. See `ksrec --help`.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "options.h"

namespace {

// Opens descriptor `fd` on /dev/null when the process started with it closed, so
// that no file opened later takes its place (a temporary file as "standard
// input", a message landing in an output file). True when it was closed.
bool fillIfClosed(int fd, int flags) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    const int opened = open("/dev/null", flags);
    if (opened != fd && opened >= 0) {
        close(opened);  // cannot happen while every lower descriptor is open
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ksrec::Io io{stdin, stdout, stderr};
    io.inClosed = fillIfClosed(0, O_RDONLY);
    io.outClosed = fillIfClosed(1, O_WRONLY);
    fillIfClosed(2, O_WRONLY);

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
    if (!options.version && !options.help) {
        return ksrec::runCommand(options, io);
    }
    // Output that never arrived (a closed descriptor, a full disk) is a failure too.
    errno = io.outClosed ? EBADF : 0;
    if (!io.outClosed) {
        std::fputs(options.version ? ksrec::versionText().c_str()
                                   : ksrec::helpText(options.command).c_str(),
                   stdout);
    }
    if (io.outClosed || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "ksrec: standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return ksrec::kExitError;
    }
    return ksrec::kExitOk;
}
