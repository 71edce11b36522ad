// SPDX-License-Identifier: MIT
#include "platform/string_language.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vorad::platform {
namespace {

constexpr std::uint16_t kSublanguageNeutral = 0;
constexpr std::uint16_t kSublanguageDefault = 1;

constexpr std::uint16_t makeLanguageId(std::uint16_t primary, std::uint16_t sublanguage) {
    return static_cast<std::uint16_t>(sublanguage << 10 | primary);
}
constexpr std::uint16_t primaryLanguage(std::uint16_t language) {
    return language & 0x3ff;
}

struct LanguageName {
    const char* code;  // ISO 639 language code of POSIX locale names
    std::uint16_t primary;
};

// The languages a port's string tables commonly carry.
constexpr LanguageName kLanguages[] = {
    {"ar", 0x01}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c}, {"he", 0x0d},
    {"hu", 0x0e}, {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13},
    {"nb", 0x14}, {"no", 0x14}, {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1a}, {"sk", 0x1b}, {"sv", 0x1d}, {"tr", 0x1f}, {"uk", 0x22},
    {"sl", 0x24},
};

struct LocaleLanguage {
    const char* locale;  // language_territory
    std::uint16_t language;
};

// Language and territory pairs with a language id of their own.
constexpr LocaleLanguage kLocales[] = {
    {"ar_SA", 0x0401}, {"ca_ES", 0x0403}, {"zh_TW", 0x0404}, {"zh_CN", 0x0804}, {"zh_HK", 0x0c04},
    {"zh_SG", 0x1004}, {"cs_CZ", 0x0405}, {"da_DK", 0x0406}, {"de_DE", 0x0407}, {"de_CH", 0x0807},
    {"de_AT", 0x0c07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"el_GR", 0x0408}, {"en_US", 0x0409},
    {"en_GB", 0x0809}, {"en_AU", 0x0c09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1c09}, {"es_ES", 0x0c0a}, {"es_MX", 0x080a}, {"es_AR", 0x2c0a}, {"fi_FI", 0x040b},
    {"fr_FR", 0x040c}, {"fr_BE", 0x080c}, {"fr_CA", 0x0c0c}, {"fr_CH", 0x100c}, {"fr_LU", 0x140c},
    {"he_IL", 0x040d}, {"hu_HU", 0x040e}, {"is_IS", 0x040f}, {"it_IT", 0x0410}, {"it_CH", 0x0810},
    {"ja_JP", 0x0411}, {"ko_KR", 0x0412}, {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"nb_NO", 0x0414},
    {"no_NO", 0x0414}, {"nn_NO", 0x0814}, {"pl_PL", 0x0415}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
    {"ro_RO", 0x0418}, {"ru_RU", 0x0419}, {"hr_HR", 0x041a}, {"sk_SK", 0x041b}, {"sv_SE", 0x041d},
    {"sv_FI", 0x081d}, {"tr_TR", 0x041f}, {"uk_UA", 0x0422}, {"sl_SI", 0x0424},
};

}  // namespace

const char* messageLocaleName(const char* (*lookup)(const char* variable)) {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = lookup(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

std::uint16_t languageOfLocale(const char* name) {
    // Language and territory only: the codeset and modifier do not change the language.
    const std::string locale(name, std::strcspn(name, ".@"));
    if (locale == "C" || locale == "POSIX") {
        return kLanguageEnglishUS;
    }
    const auto exact = std::find_if(std::begin(kLocales), std::end(kLocales),
                                    [&](const LocaleLanguage& l) { return locale == l.locale; });
    if (exact != std::end(kLocales)) {
        return exact->language;
    }
    const std::string code = locale.substr(0, locale.find('_'));
    const auto language = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                       [&](const LanguageName& l) { return code == l.code; });
    return language != std::end(kLanguages) ? makeLanguageId(language->primary, kSublanguageNeutral)
                                            : kLanguageNeutral;
}

std::array<std::uint16_t, 6> languagePreferenceOrder(std::uint16_t preferred) {
    const std::uint16_t primary = primaryLanguage(preferred);
    return {preferred,
            makeLanguageId(primary, kSublanguageNeutral),
            makeLanguageId(primary, kSublanguageDefault),
            kLanguageNeutral,
            kLanguageUserDefault,
            kLanguageEnglishUS};
}

}  // namespace vorad::platform
