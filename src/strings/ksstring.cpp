// SPDX-License-Identifier: MIT
#include "vorad/ksstring.h"

#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/memory.h"
#include "platform/message_box.h"
#include "strings/number_text.h"

namespace {

constexpr std::uint16_t kGrowthStep = 16;
// Capacities are 16-bit: the largest block a string can have.
constexpr std::size_t kMaxCapacity = 0xFFFF;

// The shared empty text: str() of every empty string.
constexpr char kEmptyText[1] = {'\0'};

// Where operator[] refers outside the text. One per thread, so that writes from
// several threads never race; a write through it changes no string.
thread_local char scratchCharacter = '\0';

char foldAsciiCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first `count` bytes of `mine` equal `theirs` ignoring ASCII case, and `theirs`
// ends there. A NUL in `theirs` differs from every byte of `mine`, so the walk stops
// there.
[[gnu::noinline]] bool equalIgnoringAsciiCase(const char* mine, std::size_t count,
                                              const char* theirs) {
    for (std::size_t i = 0; i < count; ++i) {
        if (foldAsciiCase(mine[i]) != foldAsciiCase(theirs[i])) {
            return false;
        }
    }
    return theirs[count] == '\0';
}

// After `mine` and `theirs` compared equal over the `readable` bytes of `mine`: true
// when they ended together, at a NUL within those bytes or with `theirs` ending
// just after them.
[[gnu::noinline]] bool endsWhereBoundedTextEnds(const char* mine, std::size_t readable,
                                                const char* theirs) {
    return strnlen(mine, readable) < readable || theirs[readable] == '\0';
}

// The "C" locale, whatever the program's locale: its case folding is that of the
// ASCII letters. Null when it cannot be made. Made once and kept for the process.
locale_t cLocale() {
    static const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t{});
    return made;
}

template <typename Integer>
KsString& appendDecimal(KsString& target, Integer value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    *result.ptr = '\0';
    return target.append(digits);
}

}  // namespace

KsString::KsString(const char* text) : capacity(0), length(0), growBy(kGrowthStep), data(nullptr) {
    if (text != nullptr) {
        assignText(text, std::strlen(text));
    }
}

KsString::KsString(const KsString& other)
    : capacity(0), length(0), growBy(other.growBy), data(nullptr) {
    const char* text = other.str();
    assignText(text, other.boundedLength(text));
}

KsString::~KsString() {
    vorad::detail::release(data);
}

KsString& KsString::operator=(const KsString& other) {
    const char* text = other.str();
    if (assignText(text, other.boundedLength(text))) {
        textChanged();
    }
    return *this;
}

KsString& KsString::operator=(const char* text) {
    if (assignText(text, text == nullptr ? 0 : callerTextLength(text))) {
        textChanged();
    }
    return *this;
}

bool KsString::assignText(const char* text, std::size_t count) {
    if (text == nullptr || count == 0) {
        releaseBlock();
        return true;
    }
    return placeBytes(0, text, count);
}

std::int16_t KsString::operator==(const char* text) const {
    const char* mine = str();
    // The stored text is the common case: readable to the end of the block.
    const std::size_t readable =
        mine == data && data != nullptr ? std::size_t{capacity} : readableFrom(mine);
    const char* theirs = text != nullptr ? text : kEmptyText;
    const locale_t asciiOnly = cLocale();
    if (asciiOnly == locale_t{}) {
        return equalIgnoringAsciiCase(mine, strnlen(mine, readable), theirs) ? 1 : 0;
    }
    // The C locale folds ASCII letters only. The comparison stops at a NUL in either
    // text, so it never reads past the end of `theirs`.
    if (strncasecmp_l(mine, theirs, readable, asciiOnly) != 0) {
        return 0;
    }
    // Equal up to a NUL they share, unless `mine` ran to the end of what may be
    // read without one; then `theirs` must end there too.
    if (mine[readable - 1] == '\0') {
        return 1;
    }
    return endsWhereBoundedTextEnds(mine, readable, theirs) ? 1 : 0;
}

char& KsString::operator[](std::uint16_t index) const {
    if (length == 0 || index > length) {
        return scratchCharacter;
    }
    const char* text = str();
    if (text == kEmptyText) {
        return scratchCharacter;
    }
    // A text outside the block is measured only as far as the index, so that
    // indexing a derived class's own text stays linear.
    const bool inText = pointsIntoBlock(text)
                            ? index < static_cast<std::size_t>(data + capacity - text)
                            : strnlen(text, index) == index;
    if (!inText) {
        return scratchCharacter;
    }
    // The text is this string's own (or its derived class's) writable storage.
    return const_cast<char&>(text[index]);
}

KsString& KsString::operator<<(short value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(unsigned short value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(int value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(unsigned int value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(long value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(unsigned long value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(long long value) {
    return appendDecimal(*this, value);
}
KsString& KsString::operator<<(unsigned long long value) {
    return appendDecimal(*this, value);
}

KsString& KsString::append(char c) {
    const std::uint16_t oldLength = length;
    // Room for the character and its NUL: no block to grow, no call but the hook.
    if (std::size_t{oldLength} + 1 < capacity) {
        // The length is stored first and the block read once: the byte stores could
        // alias both, which would make the compiler load them again.
        char* const block = data;
        length = static_cast<std::uint16_t>(oldLength + 1);
        block[oldLength] = c;
        block[oldLength + 1] = '\0';
        textChanged();
        return *this;
    }
    return appendGrowing(c);
}

// Out of line, so that appending into a block with room needs no stack frame.
[[gnu::noinline]] KsString& KsString::appendGrowing(char c) {
    const std::uint16_t oldLength = length;
    if (growTo(std::size_t{oldLength} + 1, 0)) {
        data[oldLength] = c;
        data[oldLength + 1] = '\0';
        textChanged();
    }
    return *this;
}

KsString& KsString::append(const char* text) {
    if (text != nullptr) {
        const std::size_t count = callerTextLength(text);
        if (count != 0 && placeBytes(length, text, count)) {
            textChanged();
        }
    }
    return *this;
}

std::int32_t KsString::findChar(char c, std::uint16_t start) const {
    if (length == 0 || start >= length) {
        return -1;
    }
    const char* text = str();
    const std::size_t end = std::min<std::size_t>(length, readableFrom(text));
    if (start >= end) {
        return -1;
    }
    const void* found = std::memchr(text + start, c, end - start);
    return found == nullptr ? -1
                            : static_cast<std::int32_t>(static_cast<const char*>(found) - text);
}

std::int32_t KsString::findCharRev(char c, std::uint16_t start) const {
    if (length == 0 || start >= length) {
        return -1;
    }
    const char* text = str();
    const std::size_t readable = readableFrom(text);
    if (start >= readable) {
        return -1;
    }
    const std::size_t extent = strnlen(text + start, readable - start);
    if (c == '\0') {
        return extent < readable - start ? static_cast<std::int32_t>(start + extent) : -1;
    }
    const std::size_t found = std::string_view(text + start, extent).rfind(c);
    return found == std::string_view::npos ? -1 : static_cast<std::int32_t>(start + found);
}

std::int16_t KsString::grow(std::uint16_t newLength) {
    if (!growTo(newLength, 0)) {
        return 0;
    }
    textChanged();
    return 1;
}

bool KsString::growTo(std::size_t newLength, std::size_t preserve) {
    if (capacity > newLength) {
        length = static_cast<std::uint16_t>(newLength);
        return true;
    }
    // The smallest multiple of the growth step strictly greater than newLength. Every
    // string's step (growBy) is kGrowthStep; the constant makes the division a shift.
    const std::size_t newCapacity = kGrowthStep * (newLength / kGrowthStep + 1);
    std::size_t keep = std::max<std::size_t>(length != 0 ? std::size_t{length} + 1 : 0, preserve);
    keep = std::min<std::size_t>(keep, capacity);
    // The contents move to the larger block (in place where the allocator can).
    char* newBlock = newCapacity <= kMaxCapacity
                         ? vorad::detail::resizeArray<char>(data, keep, newCapacity)
                         : nullptr;
    if (newBlock == nullptr) {
        vorad::platform::showOutOfMemory();
        return false;
    }
    // The rest of the block has no defined value for the caller, but zeroing it
    // means no operation ever reads uninitialised bytes (a grow() followed by
    // restoreString(), isNumber() or a search reads past what was written).
    std::memset(newBlock + keep, 0, newCapacity - keep);
    data = newBlock;
    capacity = static_cast<std::uint16_t>(newCapacity);
    length = static_cast<std::uint16_t>(newLength);
    return true;
}

// Kept out of line so that the copy into a block with room needs no stack frame.
[[gnu::noinline]] bool KsString::placeBytesGrowing(std::size_t offset, const char* src,
                                                   std::size_t count) {
    // A source inside the block is found again at the same offset after a move.
    const bool inBlock = pointsIntoBlock(src);
    const std::size_t sourceOffset = inBlock ? static_cast<std::size_t>(src - data) : 0;
    const std::size_t preserve = inBlock ? sourceOffset + count : 0;
    if (!growTo(offset + count, preserve)) {
        return false;
    }
    std::memmove(data + offset, inBlock ? data + sourceOffset : src, count);
    data[offset + count] = '\0';
    return true;
}

bool KsString::placeBytes(std::size_t offset, const char* src, std::size_t count) {
    const std::size_t end = offset + count;
    if (end >= capacity) {
        return placeBytesGrowing(offset, src, count);
    }
    // The block has room: it does not move, so a source inside it stays valid.
    length = static_cast<std::uint16_t>(end);
    std::memmove(data + offset, src, count);
    data[end] = '\0';
    return true;
}

std::int16_t KsString::insertChar(char c, std::uint16_t pos) {
    const std::uint16_t oldLength = length;
    if (pos >= oldLength || !growTo(std::size_t{oldLength} + 1, 0)) {
        return 0;
    }
    // Moves the text from pos up to and including the byte at the old length.
    std::memmove(data + pos + 1, data + pos, std::size_t{oldLength} - pos + 1);
    data[pos] = c;
    textChanged();
    return 1;
}

std::int16_t KsString::isNumber() const {
    if (data == nullptr) {
        return 1;
    }
    return vorad::detail::isNumberText(data, strnlen(data, capacity)) ? 1 : 0;
}

KsString& KsString::nullTerminate(std::uint16_t pos) {
    char& slot = (*this)[pos];
    slot = '\0';
    const char* text = str();
    std::size_t counted = 0;
    // A NUL just written into the text ends the count there at the latest, so only
    // the bytes before it need looking at (none for pos 0, the common case).
    if (&slot != text + pos) {
        // The shared empty text holds nothing: no need to measure it.
        counted = text == kEmptyText ? 0 : boundedLength(text);
    } else if (pos != 0) {
        counted = strnlen(text, pos);
    }
    // Never claim a length without room for the terminator in the block.
    const std::size_t limit = capacity == 0 ? 0 : std::size_t{capacity} - 1;
    length = static_cast<std::uint16_t>(std::min(counted, limit));
    textChanged();
    return *this;
}

void KsString::reset() {
    releaseBlock();
    textChanged();
}

void KsString::releaseBlock() {
    vorad::detail::release(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}

void KsString::textChanged() {}

const char* KsString::str() const {
    return storedText();
}

std::uint16_t KsString::len() const {
    return length;
}

const char* KsString::emptyText() {
    return kEmptyText;
}

std::size_t KsString::readableFrom(const char* text) const {
    if (pointsIntoBlock(text)) {
        return static_cast<std::size_t>(data + capacity - text);
    }
    if (text == kEmptyText) {
        return 1;
    }
    // A derived class's own text: whatever len() says, it is read to its NUL.
    return std::strlen(text) + 1;
}

std::size_t KsString::boundedLength(const char* text) const {
    return strnlen(text, readableFrom(text));
}

std::size_t KsString::callerTextLength(const char* text) const {
    return pointsIntoBlock(text) ? strnlen(text, static_cast<std::size_t>(data + capacity - text))
                                 : std::strlen(text);
}

bool KsString::pointsIntoBlock(const char* text) const {
    return data != nullptr && !std::less<const char*>()(text, data) &&
           std::less<const char*>()(text, data + capacity);
}

extern "C" std::int16_t ISVALIDNUMBER(const char* text) {
    if (text == nullptr) {
        return 1;
    }
    return vorad::detail::isNumberText(text, std::strlen(text)) ? 1 : 0;
}
