// SPDX-License-Identifier: MIT
#include "vorad/ksstring.h"

KsBuffer::KsBuffer(std::uint16_t size) : KsString(nullptr) {
    if (size != 0) {
        grow(size);
    }
}

KsBuffer::KsBuffer(const KsBuffer& other) : KsString(nullptr) {
    if (other.storedLength() != 0) {
        placeBytes(0, other.storedText(), other.storedLength());
    }
}

KsBuffer& KsBuffer::operator=(const KsBuffer& other) {
    if (this != &other) {
        if (other.storedLength() == 0) {
            reset();
        } else {
            placeBytes(0, other.storedText(), other.storedLength());
        }
    }
    return *this;
}

KsBuffer::~KsBuffer() = default;

KsBuffer& KsBuffer::copy(const char* src, std::uint16_t count) {
    if (count != 0 && src != nullptr) {
        placeBytes(0, src, count);
    }
    return *this;
}

KsBuffer& KsBuffer::copy(std::uint16_t offset, const char* src, std::uint16_t count) {
    if (count != 0 && src != nullptr) {
        placeBytes(offset, src, count);
    }
    return *this;
}

void KsBuffer::replace(const char* src, std::uint16_t count) {
    // With text in a block that has room, nullTerminate(0) would only clear the
    // first byte and the length, which the copy sets again.
    if (storedLength() == 0 || count >= blockSize()) {
        nullTerminate(0);
    }
    placeBytes(0, src, count);
}
