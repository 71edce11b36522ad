// SPDX-License-Identifier: MIT
// The pieces of vorad-stringtable: the .res reader, the marking of STRINGTABLE
// literals and the conversion to the ANSI code page.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "literal_marker.h"
#include "res_reader.h"
#include "res_writer.h"
#include "text_conversion.h"

namespace {

using vorad::stringtable::AnsiConverter;
using vorad::stringtable::literalNumbers;
using vorad::stringtable::markStringTableLiterals;
using vorad::stringtable::readResourceStrings;
using vorad::stringtable::repairWidenedBytes;
using vorad::stringtable::ResourceStrings;
using vorad::test::ResWriter;

// Exercises the parts of the tool in memory, without scripts on disk or a child process. Bytes
// laid out by ResWriter go through read() to the resource reader, and script text goes through the
// literal marker, whose numbers literalNumbers reads back. UTF-16 text goes through the byte
// repair and the code page converter. Bad input shows in the returned values, as an error text, a
// false flag or an empty list, and the tests compare those. No test depends on another, but the
// conversion results depend on the code pages the local iconv offers.
ResourceStrings read(const std::vector<unsigned char>& bytes) {
    return readResourceStrings(bytes.data(), bytes.size());
}

// Slots that are not named stay empty, and the reader tests expect no entry for them. A slot must
// be 0 to 15, because the array index is not checked; a slot named twice keeps its last text.
std::array<std::u16string, 16> slots(std::initializer_list<std::pair<int, std::u16string>> set) {
    std::array<std::u16string, 16> strings;
    for (const auto& [slot, text] : set) {
        strings[static_cast<std::size_t>(slot)] = text;
    }
    return strings;
}

TEST(ResReaderTest, ReadsStringBlocksAndSkipsEverythingElse) {
    ResWriter res;
    res.resource(4, 1, 0x0409, {1, 2, 3});  // a menu
    // Block n covers ids (n - 1) * 16 to (n - 1) * 16 + 15, so slot 15 here is id 15, and slot 15
    // of block 4096 below is 4095 * 16 + 15 = 65535.
    res.stringBlock(1, 0x0407, slots({{0, u"null"}, {15, u"f\u00fcnfzehn"}}));
    // Five data bytes are not a multiple of four, so the blocks after this entry are found only if
    // the reader steps over the padding as well.
    res.namedTypeResource(u"CUSTOM", 6, {9, 9, 9, 9, 9});
    res.stringBlock(4096, 0x0409, slots({{15, u"last"}}));
    res.stringBlock(1, 0x0409, slots({{1, u"one"}}));
    const ResourceStrings got = read(res.bytes());
    ASSERT_EQ(got.error, "");
    // Asserted, not expected: the checks below index the vector and would read past its end if
    // entries were missing.
    ASSERT_EQ(got.strings.size(), 4u);
    EXPECT_EQ(got.strings[0].language, 0x0407);
    EXPECT_EQ(got.strings[0].id, 0);
    EXPECT_EQ(got.strings[0].text, u"null");
    EXPECT_EQ(got.strings[1].id, 15);
    EXPECT_EQ(got.strings[1].text, u"f\u00fcnfzehn");
    // Results come in file order, not sorted: id 65535 stands before the English id 1 that was
    // written after it.
    EXPECT_EQ(got.strings[2].id, 65535);
    EXPECT_EQ(got.strings[3].language, 0x0409);
    EXPECT_EQ(got.strings[3].id, 1);
}

// The id arithmetic must be signed and wider than 16 bits: block 0, slot 15 gives (0 - 1) * 16 +
// 15 = -1, and block 4097, slot 0 gives 4096 * 16 = 65536. The reader passes such ids on without
// an error.
TEST(ResReaderTest, BlocksOutsideTheIdRangeGiveIdsOutsideIt) {
    ResWriter res;
    res.stringBlock(0, 0x0409, slots({{15, u"minus one"}}));
    res.stringBlock(4097, 0x0409, slots({{0, u"65536"}}));
    const ResourceStrings got = read(res.bytes());
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.strings.size(), 2u);
    EXPECT_EQ(got.strings[0].id, -1);
    EXPECT_EQ(got.strings[1].id, 65536);
}

TEST(ResReaderTest, MalformedFilesGiveAnErrorAndNoStrings) {
    ResWriter good;
    good.stringBlock(1, 0x0409, slots({{0, u"text"}}));
    const std::vector<unsigned char> whole = good.bytes();
    std::vector<unsigned char> cut(whole.begin(), whole.end() - 8);
    std::vector<unsigned char> halfHeader(whole.begin(), whole.begin() + 36);
    ResWriter shortBlock;
    // A block is sixteen strings, each a 16-bit length and that many UTF-16 units. This data holds
    // "a" and one empty string, then ends with fourteen lengths still to come.
    shortBlock.resource(6, 1, 0x0409, {1, 0, 'a', 0, 0, 0});
    ResWriter longString;
    // The length claims 200 units, but only one follows.
    longString.resource(6, 1, 0x0409, {200, 0, 'a', 0});
    std::vector<unsigned char> hugeHeader = ResWriter().bytes();
    // An entry opens with its data size and header size, both little-endian 32-bit numbers: 0 and
    // 0x7fffffff here, a header far longer than the bytes that remain.
    hugeHeader.insert(hugeHeader.end(), {0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f});
    for (const auto& bytes :
         {cut, halfHeader, shortBlock.bytes(), longString.bytes(), hugeHeader}) {
        const ResourceStrings got = read(bytes);
        EXPECT_NE(got.error, "");
        EXPECT_TRUE(got.strings.empty());
    }
    // Zero bytes count as a file without strings, not as a malformed one.
    EXPECT_EQ(read({}).error, "");
}

TEST(LiteralMarkerTest, MarksOnlyStringTableLiteralsAndKeepsTheirLines) {
    const std::string script =
        "# 1 \"app.rc\"\n"
        "1 MENU BEGIN MENUITEM \"&File\", 2 END\n"
        "STRINGTABLE LANGUAGE 7, 0\n"
        "BEGIN\n"
        "  1, \"a \"\"quoted\"\" \\\"b\" L\"wide\"\n"
        "# 1 \"app_de.rc\" 1\n"
        "  2, \"zwei\"\n"
        "END\n"
        "# 20 \"resource.h\" 1\n"
        "STRINGTABLE { 3, \"skipped\" }\n"
        "# 9 \"app.rc\" 2\n"
        "stringtable { 4, \"vier\" }\n"
        "# 1 \"strings.c\" 1\n"
        "STRINGTABLE { 5, \"read\" }\n";
    const auto marked = markStringTableLiterals(script);
    // Comparing the whole text also proves what must not change: the menu literal, the table
    // inside resource.h and every line break. Doubled quotes and a backslash-escaped quote do not
    // end a literal, and the L prefix goes with the literal it belongs to.
    EXPECT_EQ(marked.text,
              "# 1 \"app.rc\"\n"
              "1 MENU BEGIN MENUITEM \"&File\", 2 END\n"
              "STRINGTABLE LANGUAGE 7, 0\n"
              "BEGIN\n"
              "  1, \"0;\" \"1;\"\n"
              "# 1 \"app_de.rc\" 1\n"
              "  2, \"2;\"\n"
              "END\n"
              "# 20 \"resource.h\" 1\n"
              "STRINGTABLE { 3, \"skipped\" }\n"
              "# 9 \"app.rc\" 2\n"
              "stringtable { 4, \"3;\" }\n"
              "# 1 \"strings.c\" 1\n"
              "STRINGTABLE { 5, \"4;\" }\n");
    ASSERT_EQ(marked.literals.size(), 5u);
    EXPECT_EQ(marked.literals[0].file, "app.rc");
    EXPECT_EQ(marked.literals[0].line, 4);
    EXPECT_EQ(marked.literals[1].line, 4);
    EXPECT_EQ(marked.literals[2].file, "app_de.rc");
    EXPECT_EQ(marked.literals[2].line, 1);
    EXPECT_EQ(marked.literals[3].file, "app.rc");
    EXPECT_EQ(marked.literals[3].line, 9);
    EXPECT_EQ(marked.literals[4].file, "strings.c");
}

// The semicolon closes each number, so adjacent literals that were joined, "3;" and "4;", can
// still be told apart. One malformed part voids the whole result: "3;x" gives nothing, not {3}.
TEST(LiteralMarkerTest, MarkedTextGivesItsLiteralNumbers) {
    EXPECT_EQ(literalNumbers(u"12;"), (std::vector<std::size_t>{12}));
    EXPECT_EQ(literalNumbers(u"3;4;"), (std::vector<std::size_t>{3, 4}));
    for (const char16_t* text : {u"", u"3", u"3;x", u";", u"a;"}) {
        EXPECT_TRUE(literalNumbers(text).empty());
    }
}

struct ConversionCase {
    unsigned codePage;
    std::u16string text;
    bool ok;
    std::string bytes;
    // Zero on success, but also for the failing text with an embedded NUL, so it cannot stand in
    // for `ok`.
    char32_t unmappable;
};

TEST(AnsiConverterTest, ConvertsOrNamesTheFirstCharacterTheCodePageLacks) {
    if (!AnsiConverter(1252).valid()) {
        // A cross build's target C library under qemu-user has no gconv modules.
        GTEST_SKIP() << "iconv here has no code page 1252 (no gconv modules)";
    }
    // A failure returns no bytes, even when the characters before the bad one could be converted.
    // A surrogate pair is reported as one code point, 0x1f600, while a lone surrogate is reported
    // as itself.
    const ConversionCase cases[] = {
        {1252, u"caf\u00e9 \u20ac", true, "caf\xe9 \x80", 0},
        {1252, u"", true, "", 0},
        {1252, u"a\u4e2db\u00e9", false, "", 0x4e2d},
        {1252, u"\u0142", false, "", 0x0142},
        {1250, u"\u0142\u20ac", true, "\xb3\x80", 0},
        {1252, u"\U0001F600", false, "", 0x1f600},
        {1252, std::u16string(u"a\0b", 3), false, "", 0},
        {1252, u"\xd800x", false, "", 0xd800},
        {932, u"\u65e5", true, "\x93\xfa", 0},
        {65001, u"\u4e2d", true, "\xe4\xb8\xad", 0},
    };
    for (const ConversionCase& c : cases) {
        AnsiConverter converter(c.codePage);
        // Only code page 1252 was probed above; an iconv lacking one of the others fails here and
        // ends the test.
        ASSERT_TRUE(converter.valid()) << c.codePage;
        const auto got = converter.convert(c.text);
        EXPECT_EQ(got.ok, c.ok) << c.codePage;
        EXPECT_EQ(got.bytes, c.bytes) << c.codePage;
        EXPECT_EQ(got.unmappable, c.unmappable) << c.codePage;
    }
    EXPECT_FALSE(AnsiConverter(4).valid());
}

TEST(AnsiConverterTest, WidenedUtf8BytesAreRepairedAndOtherTextKept) {
    // windres turns L"é €" in a UTF-8 script into sign-extended bytes.
    EXPECT_EQ(repairWidenedBytes(u"w\uffc3\uffa9 \uffe2\uff82\uffac"), u"w\u00e9 \u20ac");
    // Not UTF-8 (a lone 0xE9, a lone continuation byte): left as it is.
    EXPECT_EQ(repairWidenedBytes(u"\uffe9x\uff80"), u"\uffe9x\uff80");
    // A genuine U+00E9 has a zero high byte, unlike the 0xFF of a sign-extended byte, so it is not
    // taken for one.
    EXPECT_EQ(repairWidenedBytes(u"plain \u00e9"), u"plain \u00e9");
}

}  // namespace
