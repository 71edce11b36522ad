// SPDX-License-Identifier: MIT
#include "literal_marker.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>

namespace vorad::stringtable {
namespace {

// Copies preprocessed resource script text in one pass, putting numbers in place of the string
// literals inside string tables, and reads such numbers back from compiled text. Marker::run looks
// at the next character and hands directives, literals, words and braces to their own methods.
// These share `place`, which says whether a table is open, and `location`, which follows the line
// markers and newlines. The output has as many newlines as the input, so its line numbers stay in
// step.
bool isIdentifierStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool sameWord(const std::string& word, const char* keyword) {
    return strcasecmp(word.c_str(), keyword) == 0;
}

// windres reads no resources from C headers: from files whose names end in ".h"
// (".H", ".hpp" and ".c" files it reads).
bool isSkippedFile(const std::string& file) {
    return file.size() > 2 && file.compare(file.size() - 2, 2, ".h") == 0;
}

// tableHeader lasts from the word STRINGTABLE to its BEGIN or '{', so that whatever stands between
// them passes unchanged. Literals are replaced in tableBody only.
enum class Place { outside, tableHeader, tableBody };

class Marker {
  public:
    explicit Marker(const std::string& in) : in(in) {}

    MarkedScript run() {
        while (pos < in.size()) {
            // Comes before the test of `skipping`, because a line marker naming another file is
            // what ends the skipping.
            if (atLineStart && startsDirective()) {
                directive();
                continue;
            }
            const char c = in[pos];
            if (c == '\n') {
                out.text += c;
                ++pos;
                ++location.line;
                atLineStart = true;
                continue;
            }
            if (c != ' ' && c != '\t' && c != '\r') {
                atLineStart = false;
            }
            // Skipped text changes neither `place` nor the literal count, so a table's state
            // carries over an included .h file.
            if (skipping) {
                out.text += c;
                ++pos;
            } else if (c == '"' || (c == 'L' && pos + 1 < in.size() && in[pos + 1] == '"')) {
                // Tested before identifiers: word() would otherwise take the L as a name and leave
                // it in front of the narrow replacement.
                literal();
            } else if (isIdentifierStart(c)) {
                word();
            } else {
                brace(c);
                out.text += c;
                ++pos;
            }
        }
        return std::move(out);
    }

  private:
    bool startsDirective() const {
        std::size_t p = pos;
        while (p < in.size() && (in[p] == ' ' || in[p] == '\t')) {
            ++p;
        }
        return p < in.size() && in[p] == '#';
    }

    // A line marker "# 12 "file" 1 3" (or "#line 12 "file"") sets the location of
    // the next line; other directives (#pragma) pass as they are.
    void directive() {
        // Stops before the newline, which run() then handles and counts; a last line without one
        // ends at the end of the input.
        const std::size_t end = std::min(in.find('\n', pos), in.size());
        const std::string line = in.substr(pos, end - pos);
        std::size_t p = line.find('#') + 1;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) {
            ++p;
        }
        if (line.compare(p, 4, "line") == 0) {
            p += 4;
        }
        char* after = nullptr;
        const long number = std::strtol(line.c_str() + p, &after, 10);
        const bool isMarker = after != line.c_str() + p;
        out.text += line;
        pos = end;
        if (isMarker) {
            const std::size_t open = line.find('"', static_cast<std::size_t>(after - line.c_str()));
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            // A marker without a file name changes the line only; the file and the skipping state
            // stay.
            if (close != std::string::npos) {
                location.file = line.substr(open + 1, close - open - 1);
                skipping = isSkippedFile(location.file);
            }
            location.line = number - 1;  // the newline that ends this line counts it
        }
    }

    // A string literal: "" stands for a quote, a backslash escapes the next character.
    void literal() {
        const std::size_t start = pos;
        if (in[pos] == 'L') {
            ++pos;
        }
        ++pos;
        long newlines = 0;
        while (pos < in.size()) {
            const char c = in[pos++];
            // Takes the escaped character along, so that \" does not end the literal; an escaped
            // newline still counts as a line.
            if (c == '\\' && pos < in.size()) {
                newlines += in[pos] == '\n';
                ++pos;
            } else if (c == '"') {
                // "a""b" is thus one literal and gets one number, while "a" "b" with a space
                // between gets two.
                if (pos < in.size() && in[pos] == '"') {
                    ++pos;
                } else {
                    break;
                }
            } else if (c == '\n') {
                ++newlines;
            }
        }
        // The third literal, if it spans two newlines, becomes "2;" followed by two newlines,
        // which keeps later lines at their numbers. The location is stored before those newlines
        // are added, so it names the line where the literal starts.
        if (place == Place::tableBody) {
            out.text += '"' + std::to_string(out.literals.size()) + ";\"";
            out.literals.push_back(location);
            out.text.append(static_cast<std::size_t>(newlines), '\n');
        } else {
            out.text.append(in, start, pos - start);
        }
        location.line += newlines;
    }

    void word() {
        const std::size_t start = pos;
        // Takes the whole name before comparing, so that a name such as APPEND does not close a
        // table by its last letters.
        while (pos < in.size() && isIdentifierChar(in[pos])) {
            ++pos;
        }
        const std::string name = in.substr(start, pos - start);
        out.text += name;
        if (sameWord(name, "STRINGTABLE")) {
            place = Place::tableHeader;
        } else if (place == Place::tableHeader && sameWord(name, "BEGIN")) {
            place = Place::tableBody;
        } else if (place == Place::tableBody && sameWord(name, "END")) {
            place = Place::outside;
        }
    }

    void brace(char c) {
        // A brace counts only in the state that expects it, so braces of other statements leave
        // `place` alone.
        if (place == Place::tableHeader && c == '{') {
            place = Place::tableBody;
        } else if (place == Place::tableBody && c == '}') {
            place = Place::outside;
        }
    }

    // A reference: the input has to outlive the Marker. run() moves `out` away, so a Marker serves
    // for one run.
    const std::string& in;
    std::size_t pos = 0;
    bool atLineStart = true;
    bool skipping = false;
    Place place = Place::outside;
    SourceLocation location{"", 1};
    MarkedScript out;
};

}  // namespace

MarkedScript markStringTableLiterals(const std::string& preprocessed) {
    return Marker(preprocessed).run();
}

std::vector<std::size_t> literalNumbers(const std::u16string& markedText) {
    std::vector<std::size_t> numbers;
    std::size_t value = 0;
    bool inNumber = false;
    for (const char16_t c : markedText) {
        // For "12;3;" value goes 1, 12, is stored at the ';' and starts again at 0 for the 3,
        // giving {12, 3}. A ';' without digits before it or any other character rejects the whole
        // text.
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + static_cast<std::size_t>(c - u'0');
            inNumber = true;
        } else if (c == u';' && inNumber) {
            numbers.push_back(value);
            value = 0;
            inNumber = false;
        } else {
            return {};
        }
    }
    // Digits without a closing ';' reject the text as well: "3;4" gives an empty list, not {3}.
    return inNumber ? std::vector<std::size_t>{} : numbers;
}

}  // namespace vorad::stringtable
