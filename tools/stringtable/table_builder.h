// SPDX-License-Identifier: MIT
// Turns the strings that the resource compiler wrote for each script into the
// table a program registers: checks ids and duplicates, converts the text to the
// ANSI code page, and writes the C++ source that registers it before main.
#ifndef VORAD_TOOLS_STRINGTABLE_TABLE_BUILDER_H
#define VORAD_TOOLS_STRINGTABLE_TABLE_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "literal_marker.h"
#include "res_reader.h"
#include "text_conversion.h"

namespace vorad::stringtable {

// What two compilations of one script gave: its own strings, and the same script
// with every STRINGTABLE literal marked (literal n became "n;"). The marked one
// shows every definition that survived, empty strings too, and where it stands.
struct CompiledScript {
    std::string script;
    std::vector<StringResource> strings;
    std::vector<StringResource> markedStrings;
    std::vector<SourceLocation> literals;
};

struct TableEntry {
    std::uint16_t id;
    std::uint16_t language;
    std::string text;  // in the ANSI code page
};

struct StringTable {
    std::vector<TableEntry> entries;  // by id, then language
    std::vector<std::string> errors;  // "file:line: error: ..." lines; none when built
};

StringTable buildStringTable(const std::vector<CompiledScript>& scripts, AnsiConverter& converter,
                             unsigned codePage);

// The C++ source that registers `table` for the module whose instance handle the
// expression `instance` gives, before main. `scripts` are named in its comments.
std::string generateSource(const StringTable& table, const std::string& instance,
                           const std::vector<std::string>& scripts);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_TABLE_BUILDER_H
