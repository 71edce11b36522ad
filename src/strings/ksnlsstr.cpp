// SPDX-License-Identifier: MIT
#include <cstring>

#include "platform/string_table.h"
#include "vorad/ksstring.h"

namespace {

// The loader gets a buffer of this many bytes and is told it holds one byte less,
// so the last byte is always left for a NUL: at most 512 characters are loaded.
constexpr std::size_t kLoadBufferSize = 514;
constexpr std::int16_t kLoadBufferSizeGiven = 513;

}  // namespace

KsNlsStr::KsNlsStr(std::uint16_t resourceId, std::uint16_t instance)
    : KsString(nullptr), instance(instance), loaded(0), resourceId(resourceId) {}

KsNlsStr& KsNlsStr::operator=(const KsNlsStr& other) {
    if (this == &other) {
        return *this;
    }
    KsString::operator=(other);
    // The assignment leaves the text as it was when it cannot allocate: the id and
    // the flag follow the text only when it arrived.
    const std::uint16_t copied = other.storedLength();
    if (storedLength() == copied && std::memcmp(storedText(), other.storedText(), copied) == 0) {
        instance = other.instance;
        loaded = other.loaded;
        resourceId = other.resourceId;
    }
    return *this;
}

KsNlsStr::~KsNlsStr() = default;

const char* KsNlsStr::str() const {
    if (loaded == 0) {
        loaded = 1;  // tried once, whatever the loader answers
        char buffer[kLoadBufferSize];
        buffer[0] = '\0';
        const std::int16_t count =
            vorad::platform::loadString(instance, resourceId, buffer, kLoadBufferSizeGiven);
        // Guards against a loader that ignores the size or the terminator.
        buffer[kLoadBufferSize - 1] = '\0';
        if (count > 0) {
            // Loading is part of reading the text: the string part changes inside
            // this const call, as for a cache.
            const_cast<KsNlsStr*>(this)->KsString::operator=(buffer);
        }
    }
    return storedText();
}
