// SPDX-License-Identifier: MIT
// The ksrec commands. Each prints its results on `out` and its errors on `err` as
// "ksrec: NAME: reason", and returns the exit status. A FILE of "-" is `in` for
// reading and `out` for pack.
#ifndef VORAD_TOOLS_KSREC_COMMANDS_H
#define VORAD_TOOLS_KSREC_COMMANDS_H

#include <cstdio>

#include "options.h"

namespace ksrec {

struct Io {
    std::FILE* in;
    std::FILE* out;
    std::FILE* err;
    // The process started with standard input or output closed (they are then
    // open on /dev/null, so that no file takes their place): a command that
    // would read or write them refuses instead.
    bool inClosed = false;
    bool outClosed = false;
};

// Runs options.command (not kNone), as parsed by parseOptions without help or
// version, and flushes `out`; a failed write to `out` is reported once, with its
// reason, and ends the command with kExitError.
int runCommand(const Options& options, const Io& io);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_COMMANDS_H
