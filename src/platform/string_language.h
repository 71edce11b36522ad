// SPDX-License-Identifier: MIT
// Which language of a string table the default string loader reads: the process
// locale mapped to a Windows language id, and the order of fallbacks.
#ifndef VORAD_SRC_PLATFORM_STRING_LANGUAGE_H
#define VORAD_SRC_PLATFORM_STRING_LANGUAGE_H

#include <array>
#include <cstdint>

namespace vorad::platform {

constexpr std::uint16_t kLanguageNeutral = 0x0000;      // LANG_NEUTRAL, SUBLANG_NEUTRAL
constexpr std::uint16_t kLanguageUserDefault = 0x0400;  // LANG_NEUTRAL, SUBLANG_DEFAULT
constexpr std::uint16_t kLanguageEnglishUS = 0x0409;    // LANG_ENGLISH, SUBLANG_ENGLISH_US

// The locale name that decides the language of messages, as gettext finds it: the
// first of LC_ALL, LC_MESSAGES and LANG that `lookup` gives as set and not empty;
// "C" when none is.
const char* messageLocaleName(const char* (*lookup)(const char* variable));

// The Windows language id of a POSIX locale name "language[_territory][.codeset]
// [@modifier]": the full id where the table knows language and territory, the
// language with the neutral sublanguage where it knows only the language, English
// (United States) for "C" and "POSIX", and the neutral language otherwise.
std::uint16_t languageOfLocale(const char* name);

// The languages to try for a string, best first, when `preferred` is the process's
// language: preferred itself; its primary language with the neutral, then the
// default sublanguage; the neutral language (neutral, then default sublanguage);
// English (United States). When none of them holds the string, the lowest language
// that does is taken.
std::array<std::uint16_t, 6> languagePreferenceOrder(std::uint16_t preferred);

// The entry of `held` (a sorted map or set keyed by language id, not empty) that the
// loader reads for a process whose language is `preferred`.
template <typename SortedByLanguage>
typename SortedByLanguage::const_iterator chooseLanguage(std::uint16_t preferred,
                                                         const SortedByLanguage& held) {
    for (const std::uint16_t candidate : languagePreferenceOrder(preferred)) {
        const auto found = held.find(candidate);
        if (found != held.end()) {
            return found;
        }
    }
    return held.begin();
}

}  // namespace vorad::platform

#endif  // VORAD_SRC_PLATFORM_STRING_LANGUAGE_H
