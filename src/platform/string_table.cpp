// SPDX-License-Identifier: MIT
#include "platform/string_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "vorad/ksplatform.h"

namespace vorad::platform {
namespace {

using StringLoader = std::int16_t (*)(std::uint16_t, std::uint16_t, char*, std::int16_t);

// Null selects loadFromRegisteredTables. While a loader is installed, loadString does not consult
// the registered strings, but they stay stored.
std::atomic<StringLoader> installedLoader{nullptr};

// The registered string tables, keyed by module instance and string id. They stand
// for the host's resources rather than the library's own data, so they live in
// standard containers and not in blocks of the library's allocator.
class StringTables {
  public:
    // Null text removes the entry and succeeds even if there was none; other text adds or replaces
    // it. False means that memory ran out.
    bool set(std::uint16_t instance, std::uint16_t id, const char* text) {
        const std::lock_guard<std::mutex> hold(lock);
        const Key key{instance, id};
        if (text == nullptr) {
            strings.erase(key);
            return true;
        }
        try {
            // Copying the text before touching the map means that a failed allocation leaves any
            // earlier string for this key in place.
            std::string copy(text);
            strings.insert_or_assign(key, std::move(copy));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Cuts the text to fit: "Hello" with size 4 gives min(5, 3) = 3, so "Hel" and a NUL are
    // written and 3 is returned. A missing string yields 0 and an empty buffer, just as a stored
    // empty one does; with size 0 or less the buffer is left untouched.
    std::int16_t copyOut(std::uint16_t instance, std::uint16_t id, char* buffer,
                         std::int16_t size) {
        if (buffer == nullptr || size <= 0) {
            return 0;
        }
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = strings.find(Key{instance, id});
        const std::size_t count =
            found == strings.end()
                ? 0
                : std::min(found->second.size(), static_cast<std::size_t>(size - 1));
        if (count != 0) {
            std::memcpy(buffer, found->second.data(), count);
        }
        buffer[count] = '\0';
        return static_cast<std::int16_t>(count);
    }

  private:
    using Key = std::pair<std::uint16_t, std::uint16_t>;
    // Guards `strings`. copyOut holds it until the bytes are copied, since a concurrent set could
    // otherwise free the text being read.
    std::mutex lock;
    std::map<Key, std::string> strings;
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
    return vorad::platform::stringTables().set(instance, id, text) ? 1 : 0;
}
