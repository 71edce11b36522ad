// SPDX-License-Identifier: MIT
// Marks the string literals of STRINGTABLE statements in preprocessed resource
// script text, so that a second compilation shows which definition each string of
// the .res came from. Only tokens are looked at (line markers, identifiers, string
// literals, braces); the script's grammar stays the resource compiler's.
#ifndef VORAD_TOOLS_STRINGTABLE_LITERAL_MARKER_H
#define VORAD_TOOLS_STRINGTABLE_LITERAL_MARKER_H

#include <string>
#include <vector>

namespace vorad::stringtable {

// Where a literal stands in the script, from the preprocessor's line markers.
struct SourceLocation {
    std::string file;
    long line = 0;
};

struct MarkedScript {
    std::string text;                      // the input with each literal replaced
    std::vector<SourceLocation> literals;  // literal n became "n;"
};

// Replaces every string literal ("..." or L"...") between the BEGIN (or '{') and
// END (or '}') of a STRINGTABLE statement with the narrow literal "n;", n counting
// from 0 in order; adjacent literals of one string so become "n;n+1;". Text from
// .h files, which windres skips, is left alone.
MarkedScript markStringTableLiterals(const std::string& preprocessed);

// The literal numbers in a marked string's text ("3;4;"); empty when the text is
// not of that form.
std::vector<std::size_t> literalNumbers(const std::u16string& markedText);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_LITERAL_MARKER_H
