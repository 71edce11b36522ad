// SPDX-License-Identifier: MIT
#include "vorad/ksstream.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "streams/short_copy.h"
#include "streams/stream_format.h"

using vorad::detail::copyShort;
using vorad::detail::kMaxMemoryBlocks;
using vorad::detail::kMemoryBlockSize;
using vorad::detail::kShortCopyLimit;

KsIOSMemory::KsIOSMemory() : blockCount(0), blocks{}, cursor(0), dataEnd(0) {
    static_assert(sizeof blocks / sizeof blocks[0] == kMaxMemoryBlocks);
    addBuffer();
}

KsIOSMemory::~KsIOSMemory() {
    for (std::uint16_t i = 0; i < blockCount; ++i) {
        vorad::detail::release(blocks[i]);
    }
}

std::size_t KsIOSMemory::reserveUpTo(std::size_t end) {
    while (blockCount * kMemoryBlockSize < end && blockCount < kMaxMemoryBlocks) {
        char* block = vorad::detail::allocateArray<char>(kMemoryBlockSize);
        if (block == nullptr) {
            break;
        }
        blocks[blockCount++] = block;
    }
    return blockCount * kMemoryBlockSize;
}

template <typename Op>
void KsIOSMemory::forEachRun(std::size_t at, std::size_t count, Op op) const {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t offset = (at + done) % kMemoryBlockSize;
        const std::size_t run = std::min(count - done, kMemoryBlockSize - offset);
        op(blocks[(at + done) / kMemoryBlockSize] + offset, done, run);
        done += run;
    }
}

void KsIOSMemory::addBuffer() {
    const std::size_t chainEnd = blockCount * kMemoryBlockSize;
    if (reserveUpTo(chainEnd + 1) > chainEnd) {
        cursor = chainEnd;
    }
}

int KsIOSMemory::close() {
    return 1;
}

void KsIOSMemory::flush() {}

std::int16_t KsIOSMemory::open() {
    return 1;
}

std::uint16_t KsIOSMemory::read(char* buffer, std::uint16_t size, std::uint16_t count) {
    const std::size_t wanted = static_cast<std::size_t>(size) * count;
    const std::size_t offset = cursor % kMemoryBlockSize;
    // wanted - 1 wraps for 0, which takes the general path.
    if (wanted - 1 < kShortCopyLimit && buffer != nullptr && cursor + wanted <= dataEnd &&
        offset + wanted <= kMemoryBlockSize) {
        // A short piece, all of it in the cursor's block: one inline copy.
        // The new cursor is worked out before the copy: the copy's byte stores could
        // alias the cursor, which would make the compiler load it again after them.
        const std::size_t end = cursor + wanted;
        copyShort(buffer, blocks[cursor / kMemoryBlockSize] + offset, wanted);
        cursor = end;
        return count;
    }
    return readAcrossBlocks(buffer, size, count);
}

// Out of line, so that a short read within one block needs no stack frame.
[[gnu::noinline]] std::uint16_t KsIOSMemory::readAcrossBlocks(char* buffer, std::uint16_t size,
                                                              std::uint16_t count) {
    const std::size_t wanted = static_cast<std::size_t>(size) * count;
    if (wanted == 0) {
        // No bytes to move: a count of 0 reads nothing, and elements of 0 bytes are
        // all complete.
        return count;
    }
    if (buffer == nullptr) {
        return 0;
    }
    const std::size_t available = cursor < dataEnd ? dataEnd - cursor : 0;
    const std::size_t taken = std::min(wanted, available);
    forEachRun(cursor, taken, [buffer](const char* from, std::size_t done, std::size_t run) {
        std::memcpy(buffer + done, from, run);
    });
    cursor += taken;
    return static_cast<std::uint16_t>(taken / size);
}

void KsIOSMemory::setMode(std::uint16_t newMode) {
    KsIOStream::setMode(newMode);
    cursor = 0;
}

std::uint16_t KsIOSMemory::write(const char* buffer, std::uint16_t size, std::uint16_t count) {
    const std::size_t wanted = static_cast<std::size_t>(size) * count;
    const std::size_t offset = cursor % kMemoryBlockSize;
    if (wanted - 1 < kShortCopyLimit && buffer != nullptr && cursor <= dataEnd &&
        cursor / kMemoryBlockSize < blockCount && offset + wanted < kMemoryBlockSize) {
        // A short piece, all of it in the cursor's block, short of its end: no block
        // to add, no gap to fill, one inline copy.
        char* to = blocks[cursor / kMemoryBlockSize] + offset;
        // The two fields are stored apart: merged into one 16-byte store, the next
        // call's load of the cursor would wait for it to be forwarded.
        const std::size_t end = cursor + wanted;
        dataEnd = end;
        copyShort(to, buffer, wanted);
        cursor = end;
        return count;
    }
    return writeAcrossBlocks(buffer, size, count);
}

std::uint16_t KsIOSMemory::writeAcrossBlocks(const char* buffer, std::uint16_t size,
                                             std::uint16_t count) {
    const std::size_t wanted = static_cast<std::size_t>(size) * count;
    if (wanted == 0) {
        // No bytes to store, and the data keeps its end: every element of 0 bytes
        // is written.
        return count;
    }
    if (buffer == nullptr) {
        return 0;
    }
    // As soon as a block is full its successor exists (while the chain has room), so
    // a write that ends on a block boundary also makes the next block.
    const std::size_t room = std::min(reserveUpTo(cursor + wanted + 1) - cursor, wanted);
    // Only whole elements are stored: the data must end where the last element the
    // caller is told about ends.
    const std::size_t stored = std::min(wanted, room) / size * size;
    if (stored == 0) {
        return 0;
    }
    if (cursor > dataEnd) {
        // addBuffer skipped bytes past the data; they become part of it now.
        forEachRun(dataEnd, cursor - dataEnd,
                   [](char* to, std::size_t, std::size_t run) { std::memset(to, 0, run); });
    }
    forEachRun(cursor, stored, [buffer](char* to, std::size_t done, std::size_t run) {
        std::memcpy(to, buffer + done, run);
    });
    cursor += stored;
    dataEnd = cursor;
    return static_cast<std::uint16_t>(stored / size);
}
