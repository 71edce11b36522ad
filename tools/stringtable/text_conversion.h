// SPDX-License-Identifier: MIT
// Converts a resource string's UTF-16 text to the bytes of an ANSI code page with
// the C library's iconv, naming the first character the code page cannot hold.
#ifndef VORAD_TOOLS_STRINGTABLE_TEXT_CONVERSION_H
#define VORAD_TOOLS_STRINGTABLE_TEXT_CONVERSION_H

#include <iconv.h>

#include <string>

namespace vorad::stringtable {

// The result of one conversion: the bytes, or the character that stopped it.
struct ConvertedText {
    bool ok = false;
    std::string bytes;
    char32_t unmappable = 0;  // when not ok: the first character the code page lacks
};

class AnsiConverter {
  public:
    // A converter to Windows code page `codePage` (1252, 1250, 932...; 65001 is UTF-8).
    // valid() is false when iconv knows no such code page.
    explicit AnsiConverter(unsigned codePage);
    ~AnsiConverter();
    AnsiConverter(const AnsiConverter&) = delete;
    AnsiConverter& operator=(const AnsiConverter&) = delete;

    bool valid() const { return descriptor != invalidDescriptor(); }
    // The iconv name of the code page ("CP1252").
    const std::string& name() const { return iconvName; }

    // Converts `text` whole, never substituting a character; a NUL character is
    // refused too, since the library's strings end at the first one.
    ConvertedText convert(const std::u16string& text);

  private:
    // Appends the bytes of one character (one or two UTF-16 units); false when the
    // code page has none for it.
    bool append(const std::u16string& character, std::string& bytes);
    static iconv_t invalidDescriptor() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t descriptor;
    std::string iconvName;
};

// "U+4E2D".
std::string codePointName(char32_t c);

// windres widens each byte of non-ASCII text in an L"..." string on its own, sign
// extended (UTF-8 "é" becomes U+FFC3 U+FFA9). Where a run of such units holds
// valid UTF-8, this puts back the characters the script meant; other text is left
// as it is.
std::u16string repairWidenedBytes(const std::u16string& text);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_TEXT_CONVERSION_H
