// SPDX-License-Identifier: MIT
// The default string loader's choice of language: the locale it reads, the language
// id it maps the locale to, and the fallbacks when that language lacks a string.
#include "platform/string_language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

using vorad::platform::chooseLanguage;
using vorad::platform::languageOfLocale;
using vorad::platform::messageLocaleName;

std::map<std::string, std::string> environment;

const char* lookUp(const char* variable) {
    const auto found = environment.find(variable);
    return found == environment.end() ? nullptr : found->second.c_str();
}

struct LocaleCase {
    std::map<std::string, std::string> variables;
    const char* expected;
};

TEST(StringLanguageTest, LocaleComesFromLcAllThenLcMessagesThenLang) {
    const LocaleCase cases[] = {
        {{}, "C"},
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}}, "fr_FR"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "pt_BR"}}, "pt_BR"},
        // Set but empty counts as not set.
        {{{"LANG", "de_DE"}, {"LC_ALL", ""}}, "de_DE"},
        {{{"LANG", ""}}, "C"},
        // LC_CTYPE and LANGUAGE do not choose the messages' locale here.
        {{{"LC_CTYPE", "fr_FR"}, {"LANGUAGE", "fr"}}, "C"},
    };
    for (const LocaleCase& c : cases) {
        environment = c.variables;
        EXPECT_STREQ(messageLocaleName(lookUp), c.expected) << testing::PrintToString(c.variables);
    }
}

struct MappingCase {
    const char* locale;
    std::uint16_t language;
};

TEST(StringLanguageTest, LocaleMapsToWindowsLanguageId) {
    const MappingCase cases[] = {
        {"de_DE", 0x0407},
        {"de_DE.UTF-8", 0x0407},
        {"de_DE@euro", 0x0407},
        {"de_AT.ISO-8859-1", 0x0c07},
        {"de_CH", 0x0807},
        {"de", 0x0007},
        {"de_XX", 0x0007},
        {"fr_FR.UTF-8", 0x040c},
        {"fr_CA", 0x0c0c},
        {"fr", 0x000c},
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"en", 0x0009},
        {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},
        {"es_ES", 0x0c0a},
        {"it_IT", 0x0410},
        {"nl_NL", 0x0413},
        {"ja_JP.eucJP", 0x0411},
        {"zh_CN", 0x0804},
        {"zh_TW", 0x0404},
        {"nb_NO", 0x0414},
        {"C", 0x0409},
        {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},
        {"xx_YY", 0x0000},
        {"", 0x0000},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(languageOfLocale(c.locale), c.language) << c.locale;
    }
}

struct ChoiceCase {
    std::uint16_t preferred;
    std::set<std::uint16_t> held;
    std::uint16_t chosen;
};

TEST(StringLanguageTest, FallbackOrderWhenTheLanguageLacksTheString) {
    const ChoiceCase cases[] = {
        // The exact language wins over everything else.
        {0x0407, {0x0000, 0x0007, 0x0409, 0x0407}, 0x0407},
        // 1. Same primary language: neutral sublanguage, then the default one.
        {0x0c07, {0x0000, 0x0409, 0x0407, 0x0007}, 0x0007},
        {0x0c07, {0x0000, 0x0409, 0x0407, 0x0807}, 0x0407},
        {0x000c, {0x0409, 0x040c, 0x0c0c}, 0x040c},
        // Another sublanguage of the same language is not taken before the neutral.
        {0x0c07, {0x0807, 0x0000}, 0x0000},
        // 2. The neutral language, then LANG_NEUTRAL with the default sublanguage.
        {0x040c, {0x0409, 0x0400, 0x0000}, 0x0000},
        {0x040c, {0x0409, 0x0400}, 0x0400},
        // 3. English (United States).
        {0x040c, {0x0407, 0x0409, 0x0809}, 0x0409},
        // 4. The lowest language that holds the string.
        {0x040c, {0x0809, 0x0407, 0x0410}, 0x0407},
        {0x0409, {0x0c07, 0x0416}, 0x0416},
        // Another territory of the same language is no fallback, not even for C.
        {0x0409, {0x0407, 0x0809}, 0x0407},
        // An unknown locale reads the neutral language, then English (United States).
        {0x0000, {0x0407, 0x0409}, 0x0409},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(*chooseLanguage(c.preferred, c.held), c.chosen)
            << std::hex << "preferred 0x" << c.preferred << " held "
            << testing::PrintToString(c.held);
    }
}

}  // namespace
