// SPDX-License-Identifier: MIT
#include "json_records.h"

#include <stdio.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "pack_parser.h"
#include "record_format.h"

namespace ksrec {
namespace {

// Names longer than any known one are kept only this far.
constexpr std::size_t kMaxNameLength = 32;
// A number longer than this is no index or offset a file can have.
constexpr std::size_t kMaxNumberLength = 40;

// Takes an int so that EOF can be passed straight from peek: it is negative and matches none of
// the four characters, which ends skipWhiteSpace.
bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// A character as it may be shown in a message.
std::string shown(int c) {
    const char byte = static_cast<char>(c);
    return shownText(std::string_view(&byte, 1));
}

// Whether `text` is a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text) {
    std::size_t at = 0;
    // Steps over a run of digits and tells whether there was at least one, which is what refuses
    // "-", "1." and "2e+".
    auto digits = [&text, &at] {
        const std::size_t start = at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        return at > start;
    };
    if (at < text.size() && text[at] == '-') {
        ++at;
    }
    // A leading zero stands alone: for "012" the scan stops at position 1, and the final
    // comparison with the size of 3 fails.
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else if (!digits()) {
        return false;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits()) {
            return false;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!digits()) {
            return false;
        }
    }
    return at == text.size();
}

// A JSON number that is a plain integer from 0 to `max`.
bool integerUpTo(std::string_view number, std::uint32_t max, std::uint32_t& value) {
    // from_chars stops at the first character that is no digit, so "2.0" and "1e3" fail the end
    // test although they are JSON numbers, and a minus sign is refused for an unsigned type.
    // Values too big for 32 bits come back as an error. It would accept "007", which parseNumber
    // has already turned away.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size() && value <= max;
}

// What parseStringChar gives besides bytes.
constexpr int kClosingQuote = -1;
// Both special results lie outside 0 to 255, so they cannot be confused with a byte; this is why
// bytes travel as int.
constexpr int kBeyondAscii = 0x100;

}  // namespace

// What one object gave; numbers as their text.
struct JsonRecordReader::Members {
    // The flags are needed besides the texts because empty data is valid: "data": "" leaves the
    // string empty but sets haveData.
    bool haveTag = false, haveLength = false, haveData = false, haveIndex = false,
         haveOffset = false;
    std::string tag, length, data;
};

// Every consumed character passes through here, which keeps lineNumber right. A newline is counted
// at the next call, so an error about the newline itself still belongs to the line it ends.
int JsonRecordReader::get() {
    if (newlinePending) {
        ++lineNumber;
        newlinePending = false;
    }
    errno = 0;
    const int c = getc_unlocked(in);
    // Keeps the first read error. The stream's error flag stays set, so a failure first met by
    // peek is still noticed by the get that follows it.
    if (c == EOF && std::ferror(in) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    newlinePending = c == '\n';
    return c;
}

// Looks ahead without counting lines or recording a read error; a caller that acts on EOF has to
// call get as well.
int JsonRecordReader::peek() {
    const int c = getc_unlocked(in);
    if (c != EOF) {
        std::ungetc(c, in);
    }
    return c;
}

void JsonRecordReader::skipWhiteSpace() {
    while (isWhiteSpace(peek())) {
        get();
    }
}

// Returns false every time, so that a parse method can set the reason and fail in one statement. A
// recorded read error takes precedence over the plain end of input.
bool JsonRecordReader::endOfInput(std::string& reason) {
    reason = error != 0 ? std::strerror(error) : "the input ends inside a record";
    return false;
}

// Skips white space first, then consumes one character even when it is the wrong one.
bool JsonRecordReader::expect(char wanted, const char* what, std::string& reason) {
    skipWhiteSpace();
    const int c = get();
    if (c == wanted) {
        return true;
    }
    if (c == EOF) {
        return endOfInput(reason);
    }
    reason = "expected " + std::string(what) + ", not '" + shown(c) + "'";
    return false;
}

// One character of a string, after its opening quote: its byte with escapes
// decoded, kBeyondAscii for a \u escape of a character past ASCII, or
// kClosingQuote.
bool JsonRecordReader::parseStringChar(int& byte, std::string& reason) {
    int c = get();
    if (c == EOF) {
        return endOfInput(reason);
    }
    if (c == '"') {
        byte = kClosingQuote;
        return true;
    }
    // EOF is negative and would pass this test too, so it has to be ruled out first. Bytes from
    // 0x80 up are not refused and are returned one at a time.
    if (c < 0x20) {
        reason = "'" + shown(c) + "' inside a string";
        return false;
    }
    if (c != '\\') {
        byte = c;
        return true;
    }
    c = get();
    static constexpr std::string_view kEscapes = "\"\\/bfnrt";
    static constexpr std::string_view kEscapeBytes = "\"\\/\b\f\n\r\t";
    if (c == EOF) {
        return endOfInput(reason);
    }
    if (c != 'u') {
        // The two strings run in parallel: n is at position 5 in kEscapes, and position 5 of
        // kEscapeBytes is the newline.
        const auto at = kEscapes.find(static_cast<char>(c));
        if (at == std::string_view::npos) {
            reason = "unknown escape \\" + shown(c);
            return false;
        }
        byte = static_cast<unsigned char>(kEscapeBytes[at]);
        return true;
    }
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
        c = get();
        if (c == EOF) {
            return endOfInput(reason);
        }
        const int value = hexDigitValue(c);
        if (value < 0) {
            reason = "escape \\u needs four hex digits";
            return false;
        }
        unit = unit * 16 + static_cast<unsigned>(value);
    }
    byte = unit < 0x80 ? static_cast<int>(unit) : kBeyondAscii;
    return true;
}

bool JsonRecordReader::parseName(std::string& name, std::string& reason) {
    if (!expect('"', "'\"' to start a member name", reason)) {
        return false;
    }
    name.clear();
    for (;;) {
        int byte = 0;
        if (!parseStringChar(byte, reason)) {
            return false;
        }
        if (byte == kClosingQuote) {
            return true;
        }
        // Up to kMaxNameLength + 1 characters are kept, and the extra one lets parseMember see
        // that the name was longer and add dots. The rest is still read, up to the closing quote.
        // A cut name matches no known member, as those are far shorter.
        if (name.size() <= kMaxNameLength) {
            name.push_back(byte == kBeyondAscii ? '?' : static_cast<char>(byte));
        }
    }
}

bool JsonRecordReader::parseData(std::string& data, std::string& reason) {
    if (!expect('"', "'\"' to start the data", reason)) {
        return false;
    }
    data.clear();
    for (;;) {
        int high = 0;
        int low = 0;
        if (!parseStringChar(high, reason)) {
            return false;
        }
        // The closing quote is accepted only in place of a first digit, so the data is made of
        // whole pairs: "4a4b" gives two bytes, "4a4" fails below, and "" gives none.
        if (high == kClosingQuote) {
            return true;
        }
        if (!parseStringChar(low, reason)) {
            return false;
        }
        if (low == kClosingQuote) {
            reason = "odd number of hex digits";
            return false;
        }
        // A character past ASCII is shown by a byte that is no hex digit either.
        auto digit = [](int byte) { return static_cast<char>(byte == kBeyondAscii ? 0x80 : byte); };
        if (!appendHexByte(digit(high), digit(low), data, reason)) {
            return false;
        }
    }
}

bool JsonRecordReader::parseNumber(std::string& number, std::string& reason) {
    skipWhiteSpace();
    number.clear();
    // Gathers any run of number characters and leaves the shape to isJsonNumber. Peeking keeps the
    // ',' or '}' after the number unread for next.
    for (int c = peek(); c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E' || isDigit(c);
         c = peek()) {
        number.push_back(static_cast<char>(get()));
        // Checked while reading, so that an endless run of digits cannot grow the string: 40
        // characters pass, the 41st fails.
        if (number.size() > kMaxNumberLength) {
            reason = "number '" + number + "...' is too long";
            return false;
        }
    }
    if (number.empty()) {
        // The character was only peeked at; get consumes it and records a read error for
        // endOfInput.
        const int c = get();
        if (c == EOF) {
            return endOfInput(reason);
        }
        reason = "expected a number, not '" + shown(c) + "'";
        return false;
    }
    if (!isJsonNumber(number)) {
        reason = "'" + number + "' is not a number";
        return false;
    }
    return true;
}

bool JsonRecordReader::parseMember(Members& members, std::string& reason) {
    std::string name;
    if (!parseName(name, reason) || !expect(':', "':' after a member name", reason)) {
        return false;
    }
    // Ties a member name to its flag and to the string for its value. A null value marks a member
    // whose number is checked for form and then dropped.
    struct Known {
        const char* name;
        bool Members::*given;
        std::string Members::*value;
    };
    std::string ignored;
    const Known known[] = {
        {"tag", &Members::haveTag, &Members::tag},
        {"length", &Members::haveLength, &Members::length},
        {"data", &Members::haveData, &Members::data},
        {"index", &Members::haveIndex, nullptr},
        {"offset", &Members::haveOffset, nullptr},
    };
    for (const Known& member : known) {
        if (name != member.name) {
            continue;
        }
        // Tested before the value is read, so a second "tag" fails whatever its value is.
        if (members.*member.given) {
            reason = "member \"" + name + "\" given twice";
            return false;
        }
        members.*member.given = true;
        std::string& value = member.value != nullptr ? members.*member.value : ignored;
        // Data is a string of hex digits; the other known members are numbers.
        return member.value == &Members::data ? parseData(value, reason)
                                              : parseNumber(value, reason);
    }
    reason =
        "unknown member \"" + shownText(name) + (name.size() > kMaxNameLength ? "...\"" : "\"");
    return false;
}

// Reads one object. Records follow each other with optional white space and no comma between them.
// On kError, tag may already have been overwritten, while data changes only with kRecord.
JsonRecordReader::Result JsonRecordReader::next(std::uint16_t& tag, std::string& data,
                                                std::string& reason) {
    skipWhiteSpace();
    if (peek() == EOF) {
        get();  // tells a read error from the end
        if (error == 0) {
            return Result::kEnd;
        }
        reason = std::strerror(error);
        return Result::kError;
    }
    Members members;
    if (!expect('{', "'{' to start a record", reason)) {
        return Result::kError;
    }
    skipWhiteSpace();
    // An empty object is taken apart from the loop, which needs at least one member; it then fails
    // for its missing tag.
    if (peek() == '}') {
        get();
    } else {
        for (bool more = true; more;) {
            if (!parseMember(members, reason)) {
                return Result::kError;
            }
            skipWhiteSpace();
            const int c = get();
            if (c == EOF) {
                endOfInput(reason);
                return Result::kError;
            }
            if (c != ',' && c != '}') {
                reason = "expected ',' or '}', not '" + shown(c) + "'";
                return Result::kError;
            }
            // After a comma the loop demands another member, so a trailing comma as in {"tag":1,}
            // fails in parseName at the '}'.
            more = c == ',';
        }
    }
    if (!members.haveTag || !members.haveData) {
        // When both members are missing, the tag is the one named.
        reason = std::string("the record has no \"") + (members.haveTag ? "data" : "tag") + "\"";
        return Result::kError;
    }
    std::uint32_t value = 0;
    if (!integerUpTo(members.tag, kMaxTag, value)) {
        reason = "tag " + members.tag + " is not an integer from 0 to " + std::to_string(kMaxTag);
        return Result::kError;
    }
    tag = static_cast<std::uint16_t>(value);
    std::uint32_t length = 0;
    // The length is optional, but when given it must equal the decoded byte count: with data
    // "4a4b" only 2 is accepted. The number is parsed first, so length is not compared unless it
    // was read.
    if (members.haveLength &&
        (!integerUpTo(members.length, kMaxRecordData, length) || length != members.data.size())) {
        reason = "length " + members.length + " does not match the " +
                 std::to_string(members.data.size()) + " data bytes";
        return Result::kError;
    }
    data = std::move(members.data);
    return Result::kRecord;
}

}  // namespace ksrec
