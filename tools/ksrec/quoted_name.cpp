// SPDX-License-Identifier: MIT
#include "quoted_name.h"

#include <cstdio>

namespace ksrec {
namespace {

// The length of the well-formed UTF-8 sequence of a character past ASCII at the
// front of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte alone fixes the length: C3 gives 2, E2 gives 3. Bytes 80 to C1 and those above
    // F4 start no sequence and give 0.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Checked before the loop so that text[i] stays in range: E2 82 at the end of a name needs 3
    // bytes, has 2 and gives 0.
    if (length == 0 || text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // C2 80 to C2 9F are the C1 control characters.
    return lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0 ? 0 : length;
}

bool printsAsItIs(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0x80 ? utf8Length(name.substr(at)) : 0;
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

std::string quotedName(std::string_view name) {
    if (printsAsItIs(name)) {
        return std::string(name);
    }
    // The two strings run in parallel: a newline is at index 3 of the first, and index 3 of the
    // second is n.
    static constexpr std::string_view kEscaped = "\a\b\f\n\r\t\v\\'";
    static constexpr std::string_view kLetters = "abfnrtv\\'";
    std::string quoted = "$'";
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t length = byte >= 0x80 ? utf8Length(name.substr(at)) : 0;
        if (length != 0) {
            quoted.append(name.substr(at, length));
            at += length;
            continue;
        }
        // A byte that starts no accepted sequence is taken alone, so the scan resumes at the very
        // next byte.
        ++at;
        // Looked up before the printable test, because backslash and the single quote are
        // printable yet must be escaped inside $'...'.
        if (const auto escape = kEscaped.find(c); escape != std::string_view::npos) {
            quoted += '\\';
            quoted += kLetters[escape];
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            char octal[8];
            // Always three digits, so a digit that follows in the name is not read as part of the
            // escape: byte 01 before a 7 gives \0017.
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned{byte});
            quoted += octal;
        }
    }
    return quoted + "'";
}

}  // namespace ksrec
