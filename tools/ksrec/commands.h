// The ksrec commands. Each prints its results on standard output and its errors on
// standard error as "ksrec: FILE: reason", and returns the exit status.
#ifndef VORAD_TOOLS_KSREC_COMMANDS_H
#define VORAD_TOOLS_KSREC_COMMANDS_H

#include <cstdio>
#include <string>

namespace ksrec {

int runDump(const std::string& file, bool json);
int runStats(const std::string& file);
int runCheck(const std::string& file);
// Reads the records from `input`.
int runPack(const std::string& file, std::FILE* input);

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_COMMANDS_H
