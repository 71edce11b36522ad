// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "vorad/ksstring.h"

namespace {

// The escape character that eliminateEscapeChars() removes.
constexpr char kEscapeCharacter = '@';

}  // namespace

KsBufferString::KsBufferString(const char* text, char delimiter)
    : KsString(text), delimiter(delimiter) {
    init();
}

KsBufferString::KsBufferString(const KsBufferString& other)
    : KsString(nullptr), delimiter(other.delimiter) {
    copyFirstField(other);
    init();
}

KsBufferString& KsBufferString::operator=(const KsBufferString& other) {
    if (this != &other && copyFirstField(other)) {
        init();
    }
    return *this;
}

KsBufferString& KsBufferString::operator=(const char* text) {
    return assignThenInit([&] { KsString::operator=(text); });
}

KsBufferString& KsBufferString::operator=(const KsString& other) {
    return assignThenInit([&] { KsString::operator=(other); });
}

template <typename Assign>
KsBufferString& KsBufferString::assignThenInit(Assign assign) {
    // A failed assignment changes nothing, and then the walk stays as it was.
    changed = false;
    assign();
    if (changed) {
        init();
    }
    return *this;
}

KsBufferString::~KsBufferString() {
    releaseEscapedCopy();
}

bool KsBufferString::copyFirstField(const KsBufferString& other) {
    const char* text = other.storedText();
    const std::size_t count = strnlen(text, other.storedLength());
    if (count == 0) {
        reset();
    } else if (!placeBytes(0, text, count)) {
        return false;
    }
    delimiter = other.delimiter;
    return true;
}

void KsBufferString::init() {
    anchorAtStart();
    cursor = cutField(token);
}

void KsBufferString::anchorAtStart() {
    releaseEscapedCopy();
    if (storedLength() != 0) {
        // Normally already the terminator; grow() leaves the byte undefined.
        block()[storedLength()] = '\0';
    }
    token = storedText();
    textLength = static_cast<std::uint16_t>(strnlen(token, storedLength()));
    cursor = token + textLength;
}

std::int16_t KsBufferString::nextToken() {
    releaseEscapedCopy();
    // The cursor can stand beyond the measured text, on a restored delimiter, when
    // init() measured a cut text and restoreString() followed: no token is left
    // then either, and the current token is the empty text, not the rest.
    if (cursor >= storedText() + textLength) {
        token = emptyText();
        return 0;
    }
    token = cursor + 1;
    cursor = cutField(token);
    return 1;
}

void KsBufferString::resetToken() {
    releaseEscapedCopy();
    token = storedText();
    cursor = std::find(token, storedEnd(), '\0');
}

void KsBufferString::restoreString() {
    resetToken();
    if (storedLength() != 0) {
        std::replace(block(), block() + storedLength(), '\0', delimiter);
    }
}

void KsBufferString::setDelimiter(char c) {
    delimiter = c;
}

void KsBufferString::eliminateEscapeChars() {
    const std::uint16_t count = len();
    if (std::memchr(token, kEscapeCharacter, count) == nullptr) {
        return;  // nothing to remove: the token stays as it is
    }
    char* copy = vorad::detail::allocateArray<char>(std::size_t{count} + 1);
    if (copy == nullptr) {
        return;
    }
    char* end = std::remove_copy(token, token + count, copy, kEscapeCharacter);
    *end = '\0';
    releaseEscapedCopy();
    escapedCopy = copy;
    escapedLength = static_cast<std::uint16_t>(end - copy);
    token = copy;
}

const char* KsBufferString::str() const {
    return token;
}

std::uint16_t KsBufferString::len() const {
    if (token == escapedCopy) {
        return static_cast<std::uint16_t>(strnlen(token, escapedLength));
    }
    if (token == emptyText()) {
        return 0;  // no text, or no token left
    }
    // The token lies in the stored text, which ends with a NUL at storedLength()
    // unless a caller overwrote it through operator[]; the block bounds it then.
    const char* limit = block() + blockSize();
    return static_cast<std::uint16_t>(strnlen(token, static_cast<std::size_t>(limit - token)));
}

void KsBufferString::textChanged() {
    anchorAtStart();
    changed = true;
}

const char* KsBufferString::cutField(const char* from) {
    const char* end = storedEnd();
    const char* found =
        std::find_if(from, end, [this](char c) { return c == '\0' || c == delimiter; });
    if (found != end && *found != '\0') {
        block()[found - block()] = '\0';
    }
    return found;
}

void KsBufferString::releaseEscapedCopy() {
    if (escapedCopy != nullptr) {
        if (token == escapedCopy) {
            token = cursor;
        }
        vorad::detail::release(escapedCopy);
        escapedCopy = nullptr;
        escapedLength = 0;
    }
}
