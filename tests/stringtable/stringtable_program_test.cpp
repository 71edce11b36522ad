// SPDX-License-Identifier: MIT
// A program whose string tables come from the test application's scripts (app/),
// compiled by vorad_add_string_tables, read back through KsNlsStr. Its main sets
// a German locale before the first load, so the choice of language is known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/resource.h"
#include "vorad/vorad.h"

namespace {

// The instance the other module's strings were registered for (INSTANCE).
constexpr unsigned kOtherModule = 0x7123;
constexpr unsigned kEnglishModule = 0x7124;

std::string load(unsigned short id, unsigned instance = KSGETCURRENTTASKINSTANCE()) {
    KsNlsStr text(id, instance);
    return text.str();
}

struct Expected {
    unsigned short id;
    std::string text;
};

TEST(StringTableProgramTest, GermanStringsWithEnglishWhereGermanHasNone) {
    const std::string alphabet600 = [] {
        std::string text;
        for (int i = 0; i < 600; ++i) {
            text += static_cast<char>('a' + i % 26);
        }
        return text;
    }();
    const Expected cases[] = {
        {IDS_ESCAPES, "Tabulator\thier"},
        {IDS_BLOCK_FIRST, "erster in Block 2"},
        {IDS_BLOCK_SECOND, "zweiter in Block 2"},
        {IDS_LAST, "letzte Nummer"},
        // L"..." and narrow strings of a UTF-8 script, in Windows-1252 (€ is 0x80).
        {IDS_WIDE,
         "breit Stra\xdf"
         "e \x80"},
        {IDS_ACCENTS,
         "Gr\xf6\xdf"
         "e \x80"},
        // An empty German string is a string: no fallback to English.
        {IDS_EMPTY_IN_GERMAN, ""},
        // Not in German: English (United States).
        {IDS_FAR_BLOCK, "block 251"},
        {IDS_CONTINUED, "continued"},
        {IDS_ENGLISH_ONLY, "only in English"},
        // Any length compiles; KsNlsStr cuts at 512 characters.
        {IDS_LONG, alphabet600.substr(0, 512)},
        // No language has it.
        {12345, ""},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(load(c.id), c.text) << c.id;
    }
}

// The English file alone, registered for an instance of its own.
TEST(StringTableProgramTest, EnglishEscapesAndWideStrings) {
    const Expected cases[] = {
        {IDS_ESCAPES, "Tab\there \"quoted\" back\\slash\nnext line"},
        {IDS_WIDE, "wide caf\xe9 \x80"},
        {IDS_ACCENTS, "caf\xe9 \x80"},
        {IDS_LAST, "last id"},
        {IDS_EMPTY_IN_GERMAN, "English text"},
    };
    for (const Expected& c : cases) {
        EXPECT_EQ(load(c.id, kEnglishModule), c.text) << c.id;
    }
}

TEST(StringTableProgramTest, AnotherInstanceAndCodePage) {
    EXPECT_EQ(load(1, kOtherModule),
              "\xa3\xf3"
              "d\x9f");
    EXPECT_EQ(load(1), "");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
