// SPDX-License-Identifier: MIT
// Runs the resource compiler and the preprocessor: a program and its arguments,
// without a shell.
#ifndef VORAD_TOOLS_STRINGTABLE_PROCESS_H
#define VORAD_TOOLS_STRINGTABLE_PROCESS_H

#include <string>
#include <vector>

namespace vorad::stringtable {

// Runs `command` (the program, found on PATH when it has no slash, then its
// arguments) and waits for it. Its standard output goes to `stdoutFile` and its
// standard error to `stderrFile` when they are given, otherwise to this process's.
// Returns true when it ran and exited with status 0; false otherwise, after saying
// why on stderr when it could not be started.
bool runProgram(const std::vector<std::string>& command, const std::string& stdoutFile = {},
                const std::string& stderrFile = {});

// The path of the running executable.
std::string ownExecutable();

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_PROCESS_H
