// SPDX-License-Identifier: MIT
#include "platform/string_table.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/string_language.h"
#include "vorad/ksplatform.h"

namespace vorad::platform {
namespace {

using StringLoader = std::int16_t (*)(std::uint16_t, std::uint16_t, char*, std::int16_t);

// Null selects loadFromRegisteredTables. While a loader is installed, loadString does not consult
// the registered strings, but they stay stored.
std::atomic<StringLoader> installedLoader{nullptr};

// The language of the process's messages, read from its locale at the first load
// through the default loader and kept for the life of the process.
std::uint16_t processLanguage() {
    static const std::uint16_t language = languageOfLocale(messageLocaleName(
        [](const char* variable) -> const char* { return std::getenv(variable); }));
    return language;
}

// The registered string tables, keyed by module instance and string id, each string
// in the languages it was registered in. They stand for the host's resources rather
// than the library's own data, so they live in standard containers and not in
// blocks of the library's allocator.
class StringTables {
  public:
    bool set(std::uint16_t instance, std::uint16_t id, std::uint16_t language, const char* text) {
        const std::lock_guard<std::mutex> hold(lock);
        const Key key{instance, id};
        if (text == nullptr) {
            const auto found = strings.find(key);
            if (found != strings.end() && found->second.erase(language) != 0 &&
                found->second.empty()) {
                strings.erase(found);
            }
            return true;
        }
        try {
            std::string copy(text);
            strings[key].insert_or_assign(language, std::move(copy));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    std::int16_t copyOut(std::uint16_t instance, std::uint16_t id, char* buffer,
                         std::int16_t size) {
        if (buffer == nullptr || size <= 0) {
            return 0;
        }
        const std::uint16_t language = processLanguage();
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = strings.find(Key{instance, id});
        std::size_t count = 0;
        if (found != strings.end()) {
            const std::string& text = chooseLanguage(language, found->second)->second;
            count = std::min(text.size(), static_cast<std::size_t>(size - 1));
            std::memcpy(buffer, text.data(), count);
        }
        buffer[count] = '\0';
        return static_cast<std::int16_t>(count);
    }

  private:
    using Key = std::pair<std::uint16_t, std::uint16_t>;
    std::mutex lock;
    // Never holds an empty map of languages.
    std::map<Key, std::map<std::uint16_t, std::string>> strings;
};

// Built on first use, so strings can be registered even from static constructors in other files.
StringTables& stringTables() {
    static StringTables tables;
    return tables;
}

std::int16_t loadFromRegisteredTables(std::uint16_t instance, std::uint16_t id, char* buffer,
                                      std::int16_t size) {
    return stringTables().copyOut(instance, id, buffer, size);
}

}  // namespace

std::int16_t loadString(std::uint16_t instance, std::uint16_t id, char* buffer, std::int16_t size) {
    StringLoader loader = installedLoader.load(std::memory_order_acquire);
    return (loader != nullptr ? loader : loadFromRegisteredTables)(instance, id, buffer, size);
}

}  // namespace vorad::platform

void ksSetStringLoader(std::int16_t (*load)(std::uint16_t instance, std::uint16_t id, char* buffer,
                                            std::int16_t size)) {
    vorad::platform::installedLoader.store(load, std::memory_order_release);
}

std::int16_t ksRegisterStringTable(std::uint16_t instance, std::uint16_t id, const char* text) {
    return ksRegisterStringTableLanguage(instance, id, vorad::platform::kLanguageNeutral, text);
}

std::int16_t ksRegisterStringTableLanguage(std::uint16_t instance, std::uint16_t id,
                                           std::uint16_t language, const char* text) {
    return vorad::platform::stringTables().set(instance, id, language, text) ? 1 : 0;
}
