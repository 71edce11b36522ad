// SPDX-License-Identifier: MIT
#include "json_records.h"

#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "pack_parser.h"
#include "record_format.h"

namespace ksrec {
namespace {

// Names longer than any known one are shown only this far.
constexpr std::size_t kMaxShownName = 32;

// Hands the bytes of a JsonByteSource to the parser one at a time. The end
// iterator has no source; any iterator is at the end once its source gives EOF.
class SourceIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    // Makes the end iterator: with a null source, atEnd() is true at once, so comparing any other
    // iterator with it asks whether that iterator's source has run out.
    SourceIterator() = default;
    explicit SourceIterator(JsonByteSource* source, bool* hitEnd)
        : source(source), hitEnd(hitEnd) {}

    // Only meaningful after a comparison has said the iterator is not at the end, since EOF cast
    // to char would look like an ordinary byte. It peeks, so reading twice gives the same byte
    // until ++ takes it.
    char operator*() const { return static_cast<char>(source->peek()); }
    SourceIterator& operator++() {
        source->take();
        return *this;
    }
    // Compares end states, not positions: two iterators that both still have bytes count as equal.
    // That is enough for the "reached the end?" test a parser makes.
    bool operator==(const SourceIterator& other) const { return atEnd() == other.atEnd(); }
    bool operator!=(const SourceIterator& other) const { return !(*this == other); }

  private:
    bool atEnd() const {
        if (source == nullptr) {
            return true;
        }
        const bool end = source->peek() == EOF;
        *hitEnd = *hitEnd || end;
        return end;
    }

    JsonByteSource* source = nullptr;
    bool* hitEnd = nullptr;
};

// A character as it may be shown in a message: a byte as shownText shows it, a
// character past ASCII (given as UTF-8) as its JSON escape "\u00e9".
std::string shownCharacter(std::string_view utf8) {
    // `utf8` must not be empty. Callers pass everything from the character onwards, so that all
    // bytes of a longer character can be read here.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) counts as size 1
    // and is then shown as a plain byte, as is a character whose remaining bytes are missing.
    const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (size == 1 || utf8.size() < size) {
        return shownText(utf8.substr(0, 1));
    }
    std::uint32_t code = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        code = code << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, code > 0xFFFF ? "\\U%08x" : "\\u%04x", code);
    return escape;
}

// Decodes the hex digit pairs of `hex` into `data`; false with `reason` set. A
// character that is no hex digit is named as shownCharacter shows it.
bool decodeHex(const std::string& hex, std::string& data, std::string& reason) {
    data.clear();
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const std::string_view rest(hex.data() + at, hex.size() - at);
        // Both characters are checked before the pair is tested for completeness, so "abz" is
        // reported for its 'z' and "abc" for its odd count. An empty string skips the loop and
        // yields empty data.
        for (std::size_t digit = 0; digit < 2 && digit < rest.size(); ++digit) {
            if (hexDigitValue(rest[digit]) < 0) {
                reason = "'" + shownCharacter(rest.substr(digit)) + "' is not a hex digit";
                return false;
            }
        }
        if (rest.size() < 2) {
            reason = "odd number of hex digits";
            return false;
        }
        if (!appendHexByte(rest[0], rest[1], data, reason)) {
            return false;
        }
    }
    return true;
}

// The first character of a token as the parser reports it: raw, or "<U+001B>"
// for a control character.
std::string firstOfToken(const std::string& token) {
    if (token.rfind("<U+", 0) == 0 && token.size() >= 8) {
        // Takes the four hex digits after "<U+": "<U+001B>" gives "001B", the byte 0x1B, which
        // shownText then renders.
        const char byte = static_cast<char>(std::strtoul(token.substr(3, 4).c_str(), nullptr, 16));
        return shownText(std::string_view(&byte, 1));
    }
    return token.empty() ? std::string() : shownCharacter(token);
}

using Json = nlohmann::json;

// Builds one record from the parser's events, refusing what is no record the
// moment it shows.
class RecordHandler {
  public:
    RecordHandler(JsonRecord& record, std::string& reason, const JsonByteSource& source,
                  const bool& hitEnd)
        : record(record), reason(reason), source(source), hitEnd(hitEnd) {}

    bool start_object(std::size_t) {
        // Only the outermost object is accepted. Returning false from any event makes the parser
        // stop, so an object nested as a member's value ends the parse here.
        if (depth++ == 0) {
            return true;
        }
        return wrongValue("{");
    }
    // Nested objects were refused at their start, so this closes the record itself and the checks
    // on the whole record can run.
    bool end_object() {
        --depth;
        return finish();
    }
    bool start_array(std::size_t) { return wrongValue("["); }
    bool end_array() { return false; }
    bool key(std::string& name);
    bool null() { return wrongValue("n"); }
    bool boolean(bool value) { return wrongValue(value ? "t" : "f"); }
    bool string(std::string& text);
    bool binary(Json::binary_t&) { return wrongValue("?"); }
    // The parser reports negative integers here. No value is passed on, so the default above
    // kNotWord marks the number as out of range for a tag or reserved word.
    bool number_integer(Json::number_integer_t value) { return number(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) {
        return number(std::to_string(value), value);
    }
    // Fractions, exponents and integers too big for 64 bits arrive here with their source text. A
    // tag of 1.0 is therefore refused, and the message quotes it as written.
    bool number_float(Json::number_float_t, const std::string& text) { return number(text); }
    bool parse_error(std::size_t, const std::string& token, const Json::exception& error);

    // Set when the parse stopped for a reason the handler gave.
    bool refused = false;

  private:
    enum class Member { kNone, kTag, kLength, kData, kIndex, kOffset, kReserved };

    bool refuse(std::string why) {
        reason = std::move(why);
        refused = true;
        return false;
    }
    // The expectation depends on the member whose key came last: data wants a string, the others a
    // number. `first` is the start of the value that was found.
    bool wrongValue(const char* first) {
        return refuse(member == Member::kData
                          ? std::string("expected '\"' to start the data, not '") + first + "'"
                          : std::string("expected a number, not '") + first + "'");
    }
    bool number(const std::string& text, std::uint64_t value = kNotWord + 1);
    bool finish();

    // The largest value that fits a 16-bit word; anything above it, starting with the default
    // 65536 of number(), is not one.
    static constexpr std::uint64_t kNotWord = 0xFFFF;

    JsonRecord& record;
    std::string& reason;
    const JsonByteSource& source;
    const bool& hitEnd;  // the parser met the end of what the source gives
    int depth = 0;
    Member member = Member::kNone;
    // Tells a member that was given from one left at its default, so that empty data counts as
    // present and a repeated member is caught.
    unsigned given = 0;  // bit per Member
    std::string lengthText;
    std::uint64_t length = 0;
};

bool RecordHandler::key(std::string& name) {
    static constexpr std::pair<std::string_view, Member> kMembers[] = {
        {"tag", Member::kTag},     {"length", Member::kLength}, {"data", Member::kData},
        {"index", Member::kIndex}, {"offset", Member::kOffset}, {"reserved", Member::kReserved},
    };
    for (const auto& [known, which] : kMembers) {
        if (name == known) {
            const unsigned bit = 1u << static_cast<unsigned>(which);
            if ((given & bit) != 0) {
                return refuse("member \"" + name + "\" given twice");
            }
            given |= bit;
            member = which;
            return true;
        }
    }
    // Remembered before the name is shortened, so that the message can end in "..." when part of
    // the name is left out.
    const bool cut = name.size() > kMaxShownName;
    name.resize(std::min(name.size(), kMaxShownName));
    return refuse("unknown member \"" + shownText(name) + (cut ? "...\"" : "\""));
}

bool RecordHandler::string(std::string& text) {
    if (member != Member::kData) {
        return wrongValue("\"");
    }
    std::string decoded;
    if (!decodeHex(text, decoded, reason)) {
        // decodeHex has already written the reason, so only the flag is set; without it next()
        // would replace that reason with its general one.
        refused = true;
        return false;
    }
    record.data = std::move(decoded);
    return true;
}

// `value` is the number when it is a plain integer, else above kNotWord.
bool RecordHandler::number(const std::string& text, std::uint64_t value) {
    switch (member) {
        case Member::kData:
            return wrongValue(text.substr(0, 1).c_str());
        case Member::kTag:
        case Member::kReserved:
            if (value > kNotWord) {
                return refuse((member == Member::kTag ? "tag " : "reserved ") + text +
                              " is not an integer from 0 to " + std::to_string(kMaxTag));
            }
            (member == Member::kTag ? record.tag : record.reserved) =
                static_cast<std::uint16_t>(value);
            return true;
        case Member::kLength:
            // Only stored, because the data may come after the length; finish() compares the two.
            // The text is kept so that the message can quote the number as given.
            lengthText = text;
            length = value;
            return true;
        case Member::kIndex:
        case Member::kOffset:
        case Member::kNone:
            // Index and offset must be numbers, but their values are dropped: the record does not
            // take its position from them.
            return true;
    }
    return true;
}

bool RecordHandler::finish() {
    const auto has = [this](Member which) {
        return (given & (1u << static_cast<unsigned>(which))) != 0;
    };
    // Tag and data are required, the rest optional. When both are missing, the tag is the one
    // named.
    if (!has(Member::kTag) || !has(Member::kData)) {
        return refuse(std::string("the record has no \"") + (has(Member::kTag) ? "data" : "tag") +
                      "\"");
    }
    if (has(Member::kLength) && length != record.data.size()) {
        return refuse("length " + lengthText + " does not match the " +
                      std::to_string(record.data.size()) + " data bytes");
    }
    return true;
}

// Says in the tool's words what the parser met.
bool RecordHandler::parse_error(std::size_t, const std::string& token,
                                const Json::exception& error) {
    // Tested first, because running out of bytes also makes the parser complain about a token. The
    // source gives EOF for three reasons, told apart here: the size limit, a read error and the
    // real end.
    if (hitEnd) {
        return refuse(source.overLimit()
                          ? "the record is over " +
                                std::to_string(JsonByteSource::kMaxObjectBytes) + " bytes"
                      : source.error() != 0 ? std::string(std::strerror(source.error()))
                                            : "the input ends inside a record");
    }
    const char taken = source.lastTaken();
    const std::string lastByte = shownText(std::string_view(&taken, 1));
    const std::string_view what = error.what();
    // The cases below match phrases in the JSON library's own message texts. If a library upgrade
    // rewords them, the parse still fails but falls through to a more general message.
    const auto says = [&what](const char* words) { return what.find(words) != what.npos; };
    if (says("; last read:")) {
        // The lexer refused the token being read: the last byte is the culprit.
        return refuse(says("control character")  ? "'" + lastByte + "' inside a string"
                      : says("after backslash")  ? "unknown escape \\" + lastByte
                      : says("4 hex digits")     ? std::string("escape \\u needs four hex digits")
                      : says("surrogate")        ? std::string("unpaired surrogate in a \\u escape")
                      : says("ill-formed UTF-8") ? "'" + lastByte + "' is not UTF-8 text"
                                                 : "unexpected '" + lastByte + "'");
    }
    const std::string first = firstOfToken(token);
    if (says("parsing object key")) {
        return refuse("expected '\"' to start a member name, not '" + first + "'");
    }
    if (says("parsing object separator")) {
        return refuse("expected ':' after a member name, not '" + first + "'");
    }
    if (says("parsing value")) {
        return wrongValue(first.c_str());
    }
    return refuse("expected ',' or '}', not '" + first + "'");
}

}  // namespace

bool JsonByteSource::fill() {
    // A read error is final: later calls fail without touching the stream again.
    if (readError != 0) {
        return false;
    }
    errno = 0;
    at = 0;
    end = std::fread(buffer.data(), 1, buffer.size(), in);
    // An error is recorded only when the read gave no bytes, so bytes that did arrive are handed
    // out first. A plain end of file returns false with readError still 0.
    if (end == 0 && std::ferror(in) != 0) {
        readError = errno != 0 ? errno : EIO;
    }
    return end != 0;
}

JsonRecordReader::Result JsonRecordReader::next(JsonRecord& record, std::string& reason) {
    int c = source.peek();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        source.take();
        c = source.peek();
    }
    if (c == EOF) {
        // EOF between records is a normal end only if no read error caused it.
        if (source.error() == 0) {
            return Result::kEnd;
        }
        reason = std::strerror(source.error());
        return Result::kError;
    }
    // The brace is only peeked at, so the parser still finds it as the first byte of the object.
    if (c != '{') {
        source.take();
        const char byte = static_cast<char>(c);
        reason =
            "expected '{' to start a record, not '" + shownText(std::string_view(&byte, 1)) + "'";
        return Result::kError;
    }
    // Clears what an earlier call left, so that an optional member missing from this record does
    // not keep the previous record's value.
    record = JsonRecord();
    bool hitEnd = false;
    RecordHandler handler(record, reason, source, hitEnd);
    source.startObject();
    // Not strict: the parser stops right after the object's closing brace.
    const bool parsed = Json::sax_parse(SourceIterator(&source, &hitEnd), SourceIterator(),
                                        &handler, nlohmann::json::input_format_t::json, false);
    source.endObject();
    if (parsed) {
        return Result::kRecord;
    }
    // The parse failed without the handler giving a reason, so `reason` gets a general text and is
    // not left stale.
    if (!handler.refused) {
        reason = "not a record";
    }
    return Result::kError;
}

}  // namespace ksrec
