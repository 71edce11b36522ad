// SPDX-License-Identifier: MIT
#include "time/time_format.h"

#include <strings.h>
#include <algorithm>

#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

namespace vorad::detail {
namespace {

// strftime gives nothing at all when its output does not fit, so the pattern is
// formatted one conversion at a time and the pieces are joined here, up to the
// room the caller has. Literal text between conversions is copied as it stands.

// Room for the text of one conversion. The widest one strftime makes without a
// field width (%c in some locales) is well under 200 characters.
constexpr std::size_t kPieceOutputSize = 1024;
// Field widths above this are formatted at this width. Fields are padded on the
// left, so with an unpadded text of at most 201 characters the first 199 characters
// of any wider field are padding too, and they are the same.
constexpr long kMaxFieldWidth = 400;
// Widths are counted up to this; any wider field is padding for far more than 199
// characters.
constexpr long kWidthLimit = 1L << 30;
// Longer conversions (runs of repeated flags) are rewritten in their shortest form.
constexpr std::size_t kMaxVerbatimDirective = 32;
// Follows each conversion, so that an empty text (%p in some locales) can be told
// from one that did not fit, for which strftime returns 0 as well.
constexpr char kEndMark = '|';
constexpr std::string_view kFlags = "_-0^#";

// Collects characters up to a fixed count; the rest are dropped.
class PrefixWriter {
  public:
    PrefixWriter(char* out, std::size_t room) : out(out), room(room) {}

    bool full() const { return used == room; }

    void put(const char* text, std::size_t count) {
        count = std::min(count, room - used);
        std::memcpy(out + used, text, count);
        used += count;
    }

    std::size_t finish() {
        out[used] = '\0';
        return used;
    }

  private:
    char* out;
    std::size_t room;  // characters that fit, not counting the NUL
    std::size_t used = 0;
};

// One conversion of the pattern, from its '%' up to and including the conversion
// character, as strftime reads it: flags, a field width, an E or O modifier.
struct Conversion {
    const char* begin;
    const char* end;       // past the conversion character
    bool complete;         // false when the pattern ends inside the conversion
    long width;            // -1 when none is given
    const char* flagsEnd;  // the flags are begin + 1 to flagsEnd
    const char* widthEnd;  // the width digits are flagsEnd to widthEnd
};

Conversion readConversion(const char* percent) {
    Conversion c{percent, percent + 1, false, -1, nullptr, nullptr};
    const char* f = percent + 1;
    while (*f != '\0' && kFlags.find(*f) != std::string_view::npos) {
        ++f;
    }
    c.flagsEnd = f;
    while (*f >= '0' && *f <= '9') {
        c.width = std::min((c.width < 0 ? 0 : c.width) * 10 + (*f - '0'), kWidthLimit);
        ++f;
    }
    c.widthEnd = f;
    if (*f == 'E' || *f == 'O') {
        ++f;
    }
    c.complete = *f != '\0';
    c.end = c.complete ? f + 1 : f;
    return c;
}

// Writes the strftime pattern for `c` into `directive`: the conversion as written, or its
// shortest equivalent when it is too long or too wide. Returns its length.
std::size_t conversionDirective(const Conversion& c, char (&directive)[kMaxVerbatimDirective + 2]) {
    const auto length = static_cast<std::size_t>(c.end - c.begin);
    if (length <= kMaxVerbatimDirective && c.width <= kMaxFieldWidth) {
        std::memcpy(directive, c.begin, length);
        return length;
    }
    // Repeated flags act once; of the padding flags the last one counts.
    const std::string_view flags(c.begin + 1, static_cast<std::size_t>(c.flagsEnd - c.begin - 1));
    char* p = directive;
    *p++ = '%';
    for (char flag : {'^', '#'}) {
        if (flags.find(flag) != std::string_view::npos) {
            *p++ = flag;
        }
    }
    const std::size_t pad = flags.find_last_of("_-0");
    if (pad != std::string_view::npos) {
        *p++ = flags[pad];
    }
    if (c.width >= 0) {
        p = std::to_chars(p, directive + sizeof directive, std::min(c.width, kMaxFieldWidth)).ptr;
    }
    for (const char* rest = c.widthEnd; rest != c.end; ++rest) {
        *p++ = *rest;
    }
    return static_cast<std::size_t>(p - directive);
}

// True when `text` (`length` bytes) is strftime's echo of the unknown or unfinished
// conversion `directive`: padding, then the directive itself, maybe upper-cased.
bool isEcho(const char* text, std::size_t length, const char* directive,
            std::size_t directiveLength) {
    return length >= directiveLength &&
           strncasecmp(text + length - directiveLength, directive, directiveLength) == 0;
}

// Puts strftime's echo of the long conversion `c`, given `shortEcho`, the echo of
// its shortened form `directive`: the same padding up to the field width, then the
// conversion as written, upper-cased where the short echo was.
void putLongEcho(PrefixWriter& writer, const Conversion& c, const char* shortEcho,
                 std::size_t shortEchoLength, const char* directive, std::size_t directiveLength) {
    const std::size_t shortPadding = shortEchoLength - directiveLength;
    const auto length = static_cast<std::size_t>(c.end - c.begin);
    // An unpadded short echo means the flags ask for no padding.
    std::size_t padding = shortPadding > 0 && c.width > static_cast<long>(length)
                              ? static_cast<std::size_t>(c.width) - length
                              : 0;
    for (; padding > 0 && !writer.full(); --padding) {
        writer.put(shortEcho, 1);
    }
    const bool upper = std::strncmp(shortEcho + shortPadding, directive, directiveLength) != 0;
    for (const char* p = c.begin; p != c.end && !writer.full(); ++p) {
        const char out =
            upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        writer.put(&out, 1);
    }
}

// Formats one conversion into `writer`. False when its text does not fit the piece
// buffer, which ends the output there.
bool putConversion(PrefixWriter& writer, const Conversion& c, const std::tm& when) {
    char directive[kMaxVerbatimDirective + 2];
    std::size_t length = conversionDirective(c, directive);
    const std::size_t directiveLength = length;
    const bool shortened =
        directiveLength != static_cast<std::size_t>(c.end - c.begin) || c.width > kMaxFieldWidth;
    // An unfinished conversion at the end of the pattern is echoed, so its text is
    // never empty and needs no end mark (which would finish it differently).
    if (c.complete) {
        directive[length++] = kEndMark;
    }
    directive[length] = '\0';
    char piece[kPieceOutputSize];
    std::size_t made = std::strftime(piece, sizeof piece, directive, &when);
    if (made == 0) {
        return false;
    }
    const std::size_t pieceLength = c.complete ? made - 1 : made;
    if (shortened && isEcho(piece, pieceLength, directive, directiveLength)) {
        putLongEcho(writer, c, piece, pieceLength, directive, directiveLength);
    } else {
        writer.put(piece, pieceLength);
    }
    return true;
}

}  // namespace

std::size_t formatTimePrefix(char* out, std::size_t size, const char* pattern,
                             const std::tm& when) {
    PrefixWriter writer(out, size - 1);
    const char* p = pattern;
    while (*p != '\0' && !writer.full()) {
        if (*p != '%') {
            const std::size_t literal = std::strcspn(p, "%");
            writer.put(p, literal);
            p += literal;
            continue;
        }
        const Conversion c = readConversion(p);
        if (!putConversion(writer, c, when)) {
            break;
        }
        p = c.end;
    }
    return writer.finish();
}

}  // namespace vorad::detail
