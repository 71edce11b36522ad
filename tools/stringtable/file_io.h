// SPDX-License-Identifier: MIT
// Whole-file reads and writes of vorad-stringtable.
#ifndef VORAD_TOOLS_STRINGTABLE_FILE_IO_H
#define VORAD_TOOLS_STRINGTABLE_FILE_IO_H

#include <string>

namespace vorad::stringtable {

// Reads the whole file `path` into `content`; false when it cannot be read.
bool readFile(const std::string& path, std::string& content);

// Writes `content` to `path` through a file beside it, renamed into place, so that
// `path` is either whole or untouched.
bool writeFileAtomically(const std::string& path, const std::string& content);

// `path` as a target or prerequisite of a make rule (spaces, '#', '$' escaped).
std::string makeEscaped(const std::string& path);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_FILE_IO_H
