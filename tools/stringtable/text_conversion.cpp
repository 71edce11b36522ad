// SPDX-License-Identifier: MIT
#include "text_conversion.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

namespace vorad::stringtable {
namespace {

constexpr unsigned kUtf8CodePage = 65001;
// Units from here up to 0xffff have a low byte of 0x80 to 0xff, which is all that decodeUtf8() is
// ever given.
constexpr char16_t kFirstWidenedByte = 0xff80;  // byte 0x80, sign extended

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c <= 0xdbff;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c <= 0xdfff;
}

// The character that starts at `text[at]`.
char32_t codePointAt(const std::u16string& text, std::size_t at) {
    const char16_t c = text[at];
    if (isHighSurrogate(c) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3d << 10) + 0x200 =
        // U+1F600.
        return 0x10000 + ((static_cast<char32_t>(c) - 0xd800) << 10) + (text[at + 1] - 0xdc00);
    }
    // A surrogate without its partner comes back as itself, so convert() treats it as a single
    // unit.
    return c;
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xd800 + (c >> 10));
        out += static_cast<char16_t>(0xdc00 + (c & 0x3ff));
    }
}

// Decodes `bytes` as strict UTF-8 (no overlong forms, no surrogates); nothing when
// they are not.
std::optional<std::u16string> decodeUtf8(const std::vector<unsigned char>& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = bytes[i];
        // Continuation bytes, the overlong leads 0xc0 and 0xc1, and ASCII all give -1. ASCII can
        // be left out because repairWidenedBytes() passes only bytes from 0x80 up.
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc2 ? 1 : -1;
        if (extra < 0 || lead > 0xf4 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
            return std::nullopt;
        }
        // The mask keeps the lead's payload bits: 0x1f, 0x0f or 0x07 for one, two or three
        // following bytes. C3 A9 starts as 3 and ends as 3 << 6 | 0x29 = U+00E9.
        char32_t c = lead & (0x3f >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = bytes[i + static_cast<std::size_t>(k)];
            if ((next & 0xc0) != 0x80) {
                return std::nullopt;
            }
            c = c << 6 | (next & 0x3f);
        }
        const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The lead alone can't rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80
        // to 0x110000.
        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
            return std::nullopt;
        }
        appendUtf16(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string iconvNameOf(unsigned codePage) {
    return codePage == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(codePage);
}

}  // namespace

AnsiConverter::AnsiConverter(unsigned codePage) : iconvName(iconvNameOf(codePage)) {
    // Opened in the body because descriptor is declared before iconvName; an initializer for it
    // would read the name before it was constructed.
    descriptor = iconv_open(iconvName.c_str(), "UTF-16LE");
    if (!valid() && codePage != kUtf8CodePage) {
        iconvName = "WINDOWS-" + std::to_string(codePage);
        descriptor = iconv_open(iconvName.c_str(), "UTF-16LE");
    }
}

AnsiConverter::~AnsiConverter() {
    if (valid()) {
        iconv_close(descriptor);
    }
}

ConvertedText AnsiConverter::convert(const std::u16string& text) {
    ConvertedText result;
    // One character at a time, so that the one iconv refuses, or would convert only
    // irreversibly, is known.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i);
        const std::size_t units = c >= 0x10000 ? 2 : 1;
        // A refused NUL leaves unmappable at 0, its default, so success has to be read from ok.
        if (c == 0 || !append(text.substr(i, units), result.bytes)) {
            result.unmappable = c;
            result.bytes.clear();
            return result;
        }
        i += units;
    }
    result.ok = true;
    return result;
}

bool AnsiConverter::append(const std::u16string& character, std::string& bytes) {
    std::string input;
    for (const char16_t c : character) {
        // Low byte first, to match the UTF-16LE the descriptor was opened with.
        input += static_cast<char>(c & 0xff);
        input += static_cast<char>(c >> 8);
    }
    char output[16];
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output;
    std::size_t outLeft = sizeof output;
    // Returns the descriptor to its initial shift state, which an earlier character, even a failed
    // one, may have changed.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    // A positive result counts irreversible conversions, so anything but 0 is a refusal. The last
    // call writes any sequence needed to return to the initial state, so each character's bytes
    // stand alone.
    if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != 0 || inLeft != 0 ||
        iconv(descriptor, nullptr, nullptr, &out, &outLeft) != 0) {
        return false;
    }
    bytes.append(output, sizeof output - outLeft);
    return true;
}

std::string codePointName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

std::u16string repairWidenedBytes(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        // Real characters from U+FF80 up join the run too; only the decoding tells them from
        // widened bytes.
        while (end < text.size() && text[end] >= kFirstWidenedByte) {
            ++end;
        }
        if (end == i) {
            out += text[i++];
            continue;
        }
        std::vector<unsigned char> bytes;
        for (std::size_t k = i; k < end; ++k) {
            bytes.push_back(static_cast<unsigned char>(text[k] & 0xff));
        }
        const std::optional<std::u16string> decoded = decodeUtf8(bytes);
        // All or nothing: one invalid byte leaves the whole run unchanged.
        out += decoded ? *decoded : text.substr(i, end - i);
        i = end;
    }
    return out;
}

}  // namespace vorad::stringtable
