#include "vorad/ksstream.h"

#include <algorithm>
#include <cstring>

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

void KsFileMgr::init() {
    static_assert(sizeof recordBuffer == kRecordBufferSize);
    position = 0;
    count = 0;
    endFlag = 0;
    writing = 0;
    currentTag = 0;
    currentLength = 0;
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
    currentData.reset();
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

// Out of line, so that appending to a buffer with room needs no stack frame.
[[gnu::noinline]] bool KsFileMgr::makeRoomFor(std::size_t recordSize) {
    if (writing == 0) {
        // Switching from reading: the buffer holds no records of ours.
        position = 0;
        writing = 1;
    }
    return position + recordSize < kRecordBufferSize || writeOut();
}

std::int16_t KsFileMgr::writeNextTag(std::uint16_t tag, std::uint16_t length, const char* data) {
    if (length > kMaxRecordData || (length != 0 && data == nullptr)) {
        return 0;
    }
    const std::size_t recordSize = std::size_t{kRecordHeaderSize} + length;
    if ((writing == 0 || position + recordSize >= kRecordBufferSize) && !makeRoomFor(recordSize)) {
        return 0;
    }
    char* header = recordBuffer + position;
    position = static_cast<std::uint16_t>(position + recordSize);
    storeWord(header + kTagOffset, tag);
    storeWord(header + kLengthOffset, length);
    storeWord(header + kReservedOffset, 0);
    if (length != 0) {
        std::memcpy(header + kRecordHeaderSize, data, length);
    }
    return 1;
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

std::int16_t KsFileMgr::readNextTag(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data) {
    tag = 0;
    length = 0;
    data.nullTerminate(0);
    if (endFlag != 0) {
        return 0;
    }
    // The common case: header and data both in the buffer, no refill, no switch
    // from writing.
    const std::size_t left = position < count ? std::size_t{count} - position : 0;
    if (writing == 0 && left >= kRecordHeaderSize) {
        const char* header = recordBuffer + position;
        const std::uint16_t size = loadWord(header + kLengthOffset);
        if (left - kRecordHeaderSize >= size) {
            tag = currentTag = loadWord(header + kTagOffset);
            length = currentLength = size;
            position = static_cast<std::uint16_t>(position + kRecordHeaderSize + size);
            if (size != 0) {
                const char* from = header + kRecordHeaderSize;
                data.copy(0, from, size);
                currentData.replace(from, size);
            }
            return data.len() == size ? 1 : 0;
        }
    }
    return readAcrossRefill(tag, length, data);
}

std::int16_t KsFileMgr::readAcrossRefill(std::uint16_t& tag, std::uint16_t& length,
                                         KsBuffer& data) {
    if (writing != 0) {
        // Records buffered for writing are not data to read, nor are the bytes of an
        // earlier refill they overwrote: reading goes on with a refill.
        writing = 0;
        position = 0;
        count = 0;
    }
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
    // After a record cut short, the current data holds fewer bytes than its length.
    const std::uint16_t available = std::min(currentLength, currentData.len());
    if (available != 0) {
        data.copy(currentData.str(), available);
    }
    return currentTag != 0 ? 1 : 0;
}
