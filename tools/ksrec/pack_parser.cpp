// SPDX-License-Identifier: MIT
#include "pack_parser.h"

#include <stdio.h>

#include <charconv>
#include <cstdio>

#include "record_format.h"

namespace ksrec {
namespace {

// A carriage return counts as a blank, so lines ending in CRLF parse the same as lines ending in
// LF.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

bool isHexDigit(char c) {
    return hexDigitValue(c) >= 0;
}

std::string shown(char c) {
    return shownText(std::string_view(&c, 1));
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string tooMuchData() {
    return "data is over " + std::to_string(kMaxRecordData) + " bytes";
}

// Blanks may separate pairs but not split one: "6162" and "61 62" both give two bytes, while "6 1"
// is refused. An empty `rest` succeeds and leaves `data` empty, which is how a tag alone becomes a
// record without data.
bool parseHex(std::string_view rest, std::string& data, std::string& reason) {
    while (!(rest = skipBlanks(rest)).empty()) {
        if (!isHexDigit(rest[0])) {
            reason = "'" + shown(rest[0]) + "' is not a hex digit";
            return false;
        }
        // A digit with no partner: "616" yields 0x61 first, then stops here at the last 6.
        if (rest.size() < 2 || isBlank(rest[1])) {
            reason = "odd number of hex digits";
            return false;
        }
        if (!appendHexByte(rest[0], rest[1], data, reason)) {
            return false;
        }
        rest.remove_prefix(2);
    }
    return true;
}

// Decodes the escape after a backslash at the front of `rest` (which starts after
// the backslash) into `byte`; advances `rest` past it.
bool parseEscape(std::string_view& rest, char& byte, std::string& reason) {
    if (rest.empty()) {
        reason = "no closing quote";
        return false;
    }
    const char c = rest[0];
    static constexpr std::string_view kSimple = "abfnrtv\\'\"?";
    static constexpr std::string_view kSimpleBytes = "\a\b\f\n\r\t\v\\'\"?";
    // The two tables run in parallel, so the index of the letter is the index of its byte: 'n' is
    // at 3 in one and '\n' at 3 in the other. An entry added to one needs its partner at the same
    // place in the other.
    if (const auto at = kSimple.find(c); at != std::string_view::npos) {
        byte = kSimpleBytes[at];
        rest.remove_prefix(1);
        return true;
    }
    if (c >= '0' && c <= '7') {
        // Up to three octal digits, as in C.
        unsigned value = 0;
        std::size_t used = 0;
        while (used < 3 && used < rest.size() && rest[used] >= '0' && rest[used] <= '7') {
            value = value * 8 + static_cast<unsigned>(rest[used] - '0');
            ++used;
        }
        // Three octal digits reach 511, more than a byte holds: \377 is 255 and passes, \400 is
        // 256 and is refused.
        if (value > 0xFF) {
            reason = "escape \\" + std::string(rest.substr(0, used)) + " is over \\377";
            return false;
        }
        byte = static_cast<char>(value);
        rest.remove_prefix(used);
        return true;
    }
    if (c == 'x') {
        // One or two hex digits, so that "\x41BC" is "ABC" as a reader expects.
        std::size_t used = 1;
        unsigned value = 0;
        // `used` also counts the x, so the limit of 3 means two digits. Their value is at most
        // 0xFF and needs no range check.
        while (used < 3 && used < rest.size() && isHexDigit(rest[used])) {
            value = value * 16 + static_cast<unsigned>(hexDigitValue(rest[used]));
            ++used;
        }
        if (used == 1) {
            reason = "escape \\x needs a hex digit";
            return false;
        }
        byte = static_cast<char>(value);
        rest.remove_prefix(used);
        return true;
    }
    reason = "unknown escape \\" + shown(c);
    return false;
}

// Parses "TEXT"; `rest` starts at the opening quote.
bool parseText(std::string_view rest, std::string& data, std::string& reason) {
    rest.remove_prefix(1);
    for (;;) {
        if (rest.empty()) {
            reason = "no closing quote";
            return false;
        }
        char byte = rest[0];
        // Only an unescaped quote gets here, because parseEscape consumes the one in \" together
        // with its backslash.
        if (byte == '"') {
            rest.remove_prefix(1);
            break;
        }
        rest.remove_prefix(1);
        if (byte == '\\' && !parseEscape(rest, byte, reason)) {
            return false;
        }
        // The limit counts decoded bytes, not typed characters: \x41 counts as one. Testing before
        // the append lets a record of exactly kMaxRecordData bytes through.
        if (data.size() == kMaxRecordData) {
            reason = tooMuchData();
            return false;
        }
        data.push_back(byte);
    }
    if (!skipBlanks(rest).empty()) {
        reason = "text after the closing quote";
        return false;
    }
    return true;
}

}  // namespace

std::string shownText(std::string_view text) {
    std::string shown;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and print as more than two
        // hex digits without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        // Setting bit 0x20 turns an upper-case letter into lower case: 'F' (0x46) becomes 'f'
        // (0x66), which gives 5 + 10 = 15.
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

bool parseTag(std::string_view token, std::uint16_t& tag, std::string& reason) {
    std::string_view digits = token;
    int base = 10;
    // A lone "0" stays decimal. "0x" loses its prefix, leaves no digits and is refused below as
    // malformed.
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    // Checking every digit before converting means that a failure of from_chars can only be
    // overflow, so the "is over" message below is accurate.
    bool wellFormed = !digits.empty();
    for (char c : digits) {
        wellFormed = wellFormed && (base == 16 ? isHexDigit(c) : (c >= '0' && c <= '9'));
    }
    if (!wellFormed) {
        reason = "tag '" + shownText(token) + "' is not a decimal or 0x-hex number";
        return false;
    }
    unsigned long long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // On overflow from_chars leaves `value` at 0, which would pass the range test, so the error
    // code has to be checked as well.
    if (error != std::errc() || end != digits.data() + digits.size() || value > kMaxTag) {
        reason = "tag " + shownText(token) + " is over " + std::to_string(kMaxTag);
        return false;
    }
    tag = static_cast<std::uint16_t>(value);
    return true;
}

bool appendHexByte(char high, char low, std::string& data, std::string& reason) {
    for (char c : {high, low}) {
        if (!isHexDigit(c)) {
            reason = "'" + shown(c) + "' is not a hex digit";
            return false;
        }
    }
    if (data.size() == kMaxRecordData) {
        reason = tooMuchData();
        return false;
    }
    data.push_back(static_cast<char>(hexDigitValue(high) * 16 + hexDigitValue(low)));
    return true;
}

PackLine parsePackLine(std::string_view line) {
    PackLine result;
    line = skipBlanks(line);
    if (line.empty() || line[0] == '#') {
        return result;
    }
    std::size_t tagEnd = 0;
    // Stopping at a quote as well as a blank lets the check below catch a quote joined to the tag.
    while (tagEnd < line.size() && !isBlank(line[tagEnd]) && line[tagEnd] != '"') {
        ++tagEnd;
    }
    const std::string_view rest = skipBlanks(line.substr(tagEnd));
    // Equal sizes mean that no blank was skipped. In 5"a" the tag ends at 1 and `rest` keeps all 3
    // remaining characters, so the line is refused.
    if (rest.size() == line.size() - tagEnd && !rest.empty()) {
        result.kind = PackLine::Kind::kError;
        result.reason = "expected a blank after the tag";
        return result;
    }
    // The tag is parsed first, and a bad one skips the data, so `reason` describes the leftmost
    // fault. After an error `tag` and `data` may be partly filled and mean nothing.
    const bool parsed =
        parseTag(line.substr(0, tagEnd), result.tag, result.reason) &&
        (!rest.empty() && rest[0] == '"' ? parseText(rest, result.data, result.reason)
                                         : parseHex(rest, result.data, result.reason));
    result.kind = parsed ? PackLine::Kind::kRecord : PackLine::Kind::kError;
    return result;
}

bool LineReader::next(std::string& line) {
    line.clear();
    overflow = false;
    // End of input counts only before the first byte of a line: a last line without '\n' is still
    // returned, and an empty line gives true with `line` empty.
    int c = getc_unlocked(in);
    if (c == EOF) {
        return false;
    }
    for (; c != EOF && c != '\n'; c = getc_unlocked(in)) {
        if (line.size() < kMaxLineLength) {
            line.push_back(static_cast<char>(c));
        } else {
            // The excess is read and dropped up to the '\n', so the next call starts on a fresh
            // line.
            overflow = true;
        }
    }
    // One thread reads the stream: getc_unlocked saves a lock per byte.
    // A read error ends the input even in the middle of a line, which is then
    // not handed out: the caller reports the error instead.
    return !failed();
}

}  // namespace ksrec
