// SPDX-License-Identifier: MIT
#include "vorad/ksstream.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "streams/stream_format.h"

using vorad::detail::kLengthOffset;
using vorad::detail::kMaxRecordData;
using vorad::detail::kRecordBufferSize;
using vorad::detail::kRecordHeaderSize;
using vorad::detail::kReservedOffset;
using vorad::detail::kTagOffset;
using vorad::detail::loadWord;
using vorad::detail::storeWord;

KsFileMgr::KsFileMgr() : stream(nullptr), currentData(0) {
    init();
}

KsFileMgr::KsFileMgr(KsIOStream* attached) : KsFileMgr() {
    stream = attached;
    if (stream != nullptr) {
        stream->open();
    }
}

KsFileMgr::~KsFileMgr() {
    delete stream;
}

// currentInBuffer lives in padding: the object keeps the size clients were built with.
static_assert(sizeof(KsFileMgr) == 16440 || sizeof(void*) != 8);

void KsFileMgr::init() {
    static_assert(sizeof recordBuffer == kRecordBufferSize);
    position = 0;
    count = 0;
    endFlag = 0;
    writing = 0;
    currentTag = 0;
    currentLength = 0;
    currentInBuffer = 0;
    currentData.reset();
    stream = nullptr;
    std::memset(recordBuffer, 0, sizeof recordBuffer);
}

std::int16_t KsFileMgr::open() {
    return stream != nullptr ? stream->open() : 0;
}

void KsFileMgr::clearCurrentRecord() {
    currentTag = 0;
    currentLength = 0;
    currentInBuffer = 0;
    currentData.reset();
}

void KsFileMgr::keepCurrentRecord() {
    if (currentInBuffer == 0) {
        return;
    }
    currentInBuffer = 0;
    if (currentLength != 0) {
        currentData.replace(recordBuffer + position - currentLength, currentLength);
    }
}

bool KsFileMgr::writeOut() {
    if (stream == nullptr) {
        return false;
    }
    const std::uint16_t taken = std::min(stream->write(recordBuffer, 1, position), position);
    // Whatever the stream did not take moves to the front, to be offered first
    // next time: each byte reaches the stream once, in order.
    std::memmove(recordBuffer, recordBuffer + taken, position - taken);
    position = static_cast<std::uint16_t>(position - taken);
    return position == 0;
}

void KsFileMgr::flush() {
    if (position == 0) {
        return;
    }
    if (writing == 0) {
        // Read position only: nothing of ours to write.
        position = 0;
    } else if (stream == nullptr) {
        position = 0;
    } else {
        writeOut();
        stream->flush();
    }
    clearCurrentRecord();
}

int KsFileMgr::close() {
    if (stream == nullptr) {
        flush();
        return 0;
    }
    flush();
    const bool complete = writing == 0 || position == 0;
    // The stream is closed either way, so bytes it never took cannot follow.
    position = 0;
    const int result = stream->close();
    return complete ? result : -1;
}

void KsFileMgr::getFileName(KsString& name) {
    if (stream != nullptr) {
        stream->getFileName(name);
    } else {
        name = "";
    }
}

bool KsFileMgr::makeRoomFor(std::size_t recordSize) {
    if (writing == 0) {
        // Switching from reading: the buffer holds no records of ours.
        keepCurrentRecord();
        position = 0;
        writing = 1;
    }
    return position + recordSize < kRecordBufferSize || writeOut();
}

std::int16_t KsFileMgr::writeNextTag(std::uint16_t tag, std::uint16_t length, const char* data) {
    // The common case: writing, and the record fits the buffer (which also means
    // its length is within the limit).
    const std::size_t recordSize = std::size_t{kRecordHeaderSize} + length;
    if (writing != 0 && position + recordSize < kRecordBufferSize &&
        (length == 0 || data != nullptr)) {
        appendRecord(tag, length, data);
        return 1;
    }
    return writeMakingRoom(tag, length, data);
}

// Out of line, so that appending to a buffer with room needs no stack frame.
[[gnu::noinline]] std::int16_t KsFileMgr::writeMakingRoom(std::uint16_t tag, std::uint16_t length,
                                                          const char* data) {
    if (length > kMaxRecordData || (length != 0 && data == nullptr) ||
        !makeRoomFor(std::size_t{kRecordHeaderSize} + length)) {
        return 0;
    }
    appendRecord(tag, length, data);
    return 1;
}

void KsFileMgr::appendRecord(std::uint16_t tag, std::uint16_t length, const char* data) {
    char* header = recordBuffer + position;
    position = static_cast<std::uint16_t>(position + kRecordHeaderSize + length);
    storeWord(header + kTagOffset, tag);
    storeWord(header + kLengthOffset, length);
    storeWord(header + kReservedOffset, 0);
    if (length != 0) {
        std::memcpy(header + kRecordHeaderSize, data, length);
    }
}

std::uint16_t KsFileMgr::refill() {
    std::uint16_t delivered = 0;
    if (stream != nullptr) {
        delivered = std::min(stream->read(recordBuffer, 1, kRecordBufferSize), kRecordBufferSize);
    }
    count = delivered;
    position = 0;
    return delivered;
}

namespace {

// A KsBuffer of that class itself, whose str(), len() and textChanged() are
// KsBuffer's own. Compares the type_info objects' addresses: a derived class never
// shares KsBuffer's, and a copy of KsBuffer's that is not the same object would only
// cost the general path.
bool isPlainBuffer(const KsBuffer& data) {
    return &typeid(data) == &typeid(KsBuffer);
}

// readNextTag's copy of a record's data into the caller's buffer: data emptied, then
// `size` bytes from `from`; 1 when it holds them all.
[[gnu::noinline]] std::int16_t takeRecordData(KsBuffer& data, const char* from,
                                              std::uint16_t size) {
    data.nullTerminate(0);
    if (size != 0) {
        data.copy(0, from, size);
    }
    return data.len() == size ? 1 : 0;
}

}  // namespace

std::int16_t KsFileMgr::readNextTag(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data) {
    // The common case: header and data both in the buffer, no refill, no switch
    // from writing. The data stays in the buffer as the current record until the
    // buffer is refilled or reused.
    // Members are read into locals first: the stores through the out-parameters
    // could alias them, which would make the compiler load them again.
    const std::size_t at = position;
    const std::size_t left = at < count ? std::size_t{count} - at : 0;
    if (endFlag == 0 && writing == 0 && left >= kRecordHeaderSize) {
        const char* header = recordBuffer + at;
        const std::uint16_t size = loadWord(header + kLengthOffset);
        if (left - kRecordHeaderSize >= size) {
            const std::uint16_t recordTag = loadWord(header + kTagOffset);
            position = static_cast<std::uint16_t>(at + kRecordHeaderSize + size);
            currentTag = recordTag;
            currentLength = size;
            currentInBuffer = 1;
            tag = recordTag;
            length = size;
            const char* from = header + kRecordHeaderSize;
            if (size != 0 && isPlainBuffer(data) && data.storedLength() != 0 &&
                size < data.blockSize()) {
                // Text in a block with room: emptying the buffer would only clear
                // what the copy sets again, so one copy does it all.
                data.placeBytes(0, from, size);
                return 1;
            }
            return takeRecordData(data, from, size);
        }
    }
    return readAcrossRefill(tag, length, data);
}

std::int16_t KsFileMgr::readAcrossRefill(std::uint16_t& tag, std::uint16_t& length,
                                         KsBuffer& data) {
    tag = 0;
    length = 0;
    data.nullTerminate(0);
    if (writing != 0) {
        // Reading after writing: the records buffered go to the stream first, as
        // flush writes them, so that none is lost. When the stream does not take
        // them all, the read fails and the rest stays buffered for the next
        // write-out. Records buffered for writing are not data to read, nor are the
        // bytes of an earlier refill they overwrote: reading goes on with a refill,
        // from where the stream now stands.
        if (position != 0) {
            if (!writeOut()) {
                return 0;
            }
            stream->flush();
        }
        writing = 0;
        position = 0;
        count = 0;
    }
    if (endFlag != 0) {
        return 0;
    }
    keepCurrentRecord();
    if (count == 0 && refill() == 0) {
        endFlag = 1;
        return 0;
    }

    // Bytes left in the buffer; position can lie past count only after a direction
    // change, and then nothing is left.
    auto left = [this]() -> std::uint16_t {
        return position < count ? static_cast<std::uint16_t>(count - position) : 0;
    };

    char split[kRecordHeaderSize];
    const char* header = recordBuffer + position;
    if (left() >= kRecordHeaderSize) {
        position = static_cast<std::uint16_t>(position + kRecordHeaderSize);
    } else {
        // The header runs across the refill: keep the part at the end of the buffer.
        const std::uint16_t kept = left();
        std::memcpy(split, recordBuffer + position, kept);
        if (std::size_t{refill()} + kept < kRecordHeaderSize) {
            endFlag = 1;
            return 0;
        }
        const std::uint16_t rest = static_cast<std::uint16_t>(kRecordHeaderSize - kept);
        std::memcpy(split + kept, recordBuffer, rest);
        position = rest;
        header = split;
    }
    tag = currentTag = loadWord(header + kTagOffset);
    length = currentLength = loadWord(header + kLengthOffset);

    if (length != 0) {
        currentData.nullTerminate(0);
    }
    // Places bytes at the read position into both buffers. A buffer that could not
    // grow for an earlier part gets no later part, so it never holds a gap; both
    // were emptied above, so the first part needs no test.
    auto take = [this, &data](std::uint16_t offset, std::uint16_t bytes) {
        for (KsBuffer* into : {&data, &currentData}) {
            if (offset == 0 || into->len() == offset) {
                into->copy(offset, recordBuffer + position, bytes);
            }
        }
        position = static_cast<std::uint16_t>(position + bytes);
    };
    if (left() >= length) {
        take(0, length);
    } else {
        // The data runs across the refill: at most one more, from the buffer's start.
        const std::uint16_t kept = left();
        take(0, kept);
        const std::uint16_t rest = static_cast<std::uint16_t>(length - kept);
        if (refill() < rest) {
            // The stream ended inside the data (or the length is more than any
            // refill can supply): hand back what there was.
            take(kept, count);
            endFlag = 1;
            return 0;
        }
        take(kept, rest);
    }
    // A buffer that could not grow holds less than the record: not a success.
    return data.len() == length ? 1 : 0;
}

std::int16_t KsFileMgr::getCurrentTag(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data) {
    tag = currentTag;
    length = currentLength;
    if (currentLength == 0) {
        return currentTag != 0 ? 1 : 0;
    }
    // Out of the buffer, the current data holds fewer bytes than the length after a
    // record cut short, or when the copy made as it left the buffer failed.
    const bool inBuffer = currentInBuffer != 0;
    const char* from = inBuffer ? recordBuffer + position - currentLength : currentData.str();
    const std::uint16_t available =
        inBuffer ? currentLength : std::min(currentLength, currentData.len());
    if (available != 0) {
        data.copy(from, available);
    }
    if (available == 0 || data.len() != available) {
        // Nothing, or a copy that could not be made: no bytes that are not the record's.
        data.nullTerminate(0);
        return 0;
    }
    return currentTag != 0 && available == currentLength ? 1 : 0;
}
