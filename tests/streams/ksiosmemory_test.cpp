// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "alloc_failure.h"
#include "stream_test_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::patternBytes;
using vorad::test::sameBytes;

// Checks KsIOSMemory, which keeps its data in a chain of 4096-byte blocks, by writing, rewinding
// with setMode and comparing what is read back. One cursor serves both reading and writing, so a
// test must rewind before it can read what it wrote, and a write sets the end of the data to where
// it stops. Tests about allocation create the injector before the stream, so that it sees the
// stream's own blocks and can check at the end that none are left.
constexpr std::size_t kBlock = 4096;
// The full capacity of a stream: 64 blocks of 4096 bytes, 262144 bytes in all.
constexpr std::size_t kChain = 64 * kBlock;

// Writes `bytes` in pieces of at most 60000 (the 16-bit count), returning the
// bytes the stream took.
std::size_t writeBytes(KsIOSMemory& stream, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Counts are 16-bit, so a full chain of 262144 bytes goes out as four pieces of 60000 and
        // one of 22144.
        const auto piece =
            static_cast<std::uint16_t>(std::min<std::size_t>(60000, bytes.size() - done));
        const std::uint16_t took = stream.write(bytes.data() + done, 1, piece);
        done += took;
        // A short count means the stream could take no more. Without the break, a stream that
        // keeps taking 0 would hold the loop forever.
        if (took < piece) {
            break;
        }
    }
    return done;
}

// Everything from the cursor to the end of the data.
std::string readRest(KsIOSMemory& stream) {
    std::string all;
    char piece[50000];
    for (;;) {
        const std::uint16_t got = stream.read(piece, 1, sizeof piece);
        all.append(piece, got);
        // Only a short read marks the end, so data of exactly 100000 bytes takes two full reads
        // and a third that gives 0. The bytes are appended before this test so that the last
        // partial piece is kept.
        if (got < sizeof piece) {
            return all;
        }
    }
}

TEST(KsIOSMemoryTest, AFreshStreamHoldsNoData) {
    KsIOSMemory stream;
    char buffer[5000];
    // The request is longer than one block, so a stream that handed out unwritten block contents
    // would show it here.
    EXPECT_EQ(stream.read(buffer, 1, 5000), 0) << "no phantom bytes from an unwritten block";
    stream.setMode(KsIOStream::modeRead);
    EXPECT_EQ(stream.read(buffer, 1, 5000), 0);
}

TEST(KsIOSMemoryTest, WrittenBytesReadBackAfterARewind) {
    KsIOSMemory stream;
    EXPECT_EQ(stream.write("0123456789", 1, 10), 10);
    stream.setMode(KsIOStream::modeWrite);  // any mode rewinds
    char buffer[20] = {};
    EXPECT_EQ(stream.read(buffer, 1, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(stream.read(buffer, 1, 10), 0) << "at the end of the data";
}

TEST(KsIOSMemoryTest, ReadStopsAtTheEndOfTheDataCountingWholeElements) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("abcdefg", 1, 7), 7);
    stream.setMode(0);
    char buffer[9] = {};
    // Nine bytes are wanted and seven exist: 7 / 3 gives 2 elements. The odd seventh byte is still
    // copied and consumed, so the next read returns 0.
    EXPECT_EQ(stream.read(buffer, 3, 3), 2) << "seven bytes make two whole elements";
    EXPECT_EQ(std::string(buffer, 7), "abcdefg");
    EXPECT_EQ(stream.read(buffer, 1, 1), 0);
}

TEST(KsIOSMemoryTest, ZeroCountsMoveNothing) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("abc", 1, 3), 3);
    EXPECT_EQ(stream.write("zzz", 1, 0), 0);
    // With an element size of 0 the result is the requested count although no byte moves, so the
    // result alone does not show that data was transferred.
    EXPECT_EQ(stream.write("zzz", 0, 3), 3) << "three elements of no bytes";
    stream.setMode(0);
    char buffer[4] = {};
    EXPECT_EQ(stream.read(buffer, 1, 0), 0);
    EXPECT_EQ(stream.read(buffer, 0, 3), 3);
    EXPECT_EQ(readRest(stream), "abc") << "the zero writes neither wrote nor cut the data";
    EXPECT_EQ(stream.read(buffer, 0, 3), 3) << "at the end of the data as well";
}

TEST(KsIOSMemoryTest, DataAcrossManyBlocksReadsBackInAnyPieces) {
    struct Case {
        std::uint16_t size;
        std::uint16_t count;
    };
    // The cases fill one block exactly, as one element or as 4096; straddle block edges with
    // elements one byte shorter and one byte longer than a block; and move 63000 bytes in tiny
    // elements. The last moves 240000 bytes, which is beyond 16 bits but still below the capacity.
    for (const Case c : {Case{4096, 1}, Case{1, 4096}, Case{4095, 3}, Case{4097, 5}, Case{7, 9000},
                         Case{60000, 4}}) {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.count);
        const std::string bytes = patternBytes(std::size_t{c.size} * c.count, c.size);
        KsIOSMemory stream;
        EXPECT_EQ(stream.write(bytes.data(), c.size, c.count), c.count);
        stream.setMode(0);
        std::string back(bytes.size(), '\0');
        EXPECT_EQ(stream.read(back.data(), c.size, c.count), c.count);
        EXPECT_TRUE(sameBytes(back, bytes));
        char extra;
        EXPECT_EQ(stream.read(&extra, 1, 1), 0);
    }
}

// Every piece length up to 64 bytes, written and read one piece after another, so that
// the pieces start at every offset and some end exactly on a block boundary: each
// byte arrives once, in order, and nothing around a piece is touched.
TEST(KsIOSMemoryTest, ShortPiecesOfEveryLengthReadBackExactly) {
    constexpr std::size_t kLongest = 64;
    std::string bytes;
    // One round adds 1 + 2 + ... + 64 = 2080 bytes, so four rounds give 8320, enough to cross two
    // block boundaries. Each piece gets its own seed, so a misplaced or repeated piece cannot
    // match by chance of equal patterns.
    for (std::size_t round = 0; bytes.size() < 2 * kBlock + 100; ++round) {
        for (std::size_t length = 1; length <= kLongest; ++length) {
            bytes += patternBytes(length, static_cast<unsigned>(round * kLongest + length));
        }
    }
    KsIOSMemory stream;
    std::size_t at = 0;
    // The step runs from 1 to 64 and back to 1: 63 % 64 + 1 is 64, and 64 % 64 + 1 is 1. The read
    // loop below uses the same step, so its pieces match the written ones.
    for (std::size_t length = 1; at < bytes.size(); length = length % kLongest + 1) {
        const auto piece = static_cast<std::uint16_t>(std::min(length, bytes.size() - at));
        ASSERT_EQ(stream.write(bytes.data() + at, 1, piece), piece) << "at " << at;
        at += piece;
    }
    stream.setMode(0);
    std::string back;
    char guarded[kLongest + 2];
    at = 0;
    for (std::size_t length = 1; at < bytes.size(); length = length % kLongest + 1) {
        const auto piece = static_cast<std::uint16_t>(std::min(length, bytes.size() - at));
        // Refilled before each read, so the bytes on either side of the piece reveal a copy that
        // ran over by even one byte.
        std::memset(guarded, 0x5A, sizeof guarded);
        ASSERT_EQ(stream.read(guarded + 1, 1, piece), piece) << "at " << at;
        ASSERT_EQ(guarded[0], 0x5A) << "before the piece at " << at;
        ASSERT_EQ(guarded[piece + 1], 0x5A) << "after the piece at " << at;
        back.append(guarded + 1, piece);
        at += piece;
    }
    EXPECT_TRUE(sameBytes(back, bytes));
}

TEST(KsIOSMemoryTest, AFullBlockGetsItsSuccessorAtOnce) {
    AllocationFailureInjector injector;
    KsIOSMemory stream;
    // Taken after construction, so the checks below count only the blocks that writing adds.
    const std::size_t blocksAtStart = injector.liveBlocks();
    const std::string bytes = patternBytes(kBlock, 1);
    ASSERT_EQ(stream.write(bytes.data(), 1, 4095), 4095);
    EXPECT_EQ(injector.liveBlocks(), blocksAtStart);
    // The byte that fills the block also brings in the next one, so the write after it needs no
    // allocation.
    ASSERT_EQ(stream.write(bytes.data() + 4095, 1, 1), 1);
    EXPECT_EQ(injector.liveBlocks(), blocksAtStart + 1) << "writing 4096 bytes leaves two blocks";
    ASSERT_EQ(stream.write("x", 1, 1), 1);
    EXPECT_EQ(injector.liveBlocks(), blocksAtStart + 1);
    stream.setMode(0);
    EXPECT_TRUE(sameBytes(readRest(stream), bytes + "x"));
}

TEST(KsIOSMemoryTest, ARewriteContinuesThroughTheExistingBlocks) {
    KsIOSMemory stream;
    // 10000 bytes reach into a third block. The different seeds make any byte left over from the
    // first pass visible in the comparison.
    const std::string first = patternBytes(10000, 1);
    const std::string second = patternBytes(10000, 2);
    ASSERT_EQ(writeBytes(stream, first), first.size());
    stream.setMode(0);
    ASSERT_EQ(writeBytes(stream, second), second.size());
    stream.setMode(0);
    EXPECT_TRUE(sameBytes(readRest(stream), second))
        << "past 4096 bytes the rewrite must land in block 1";
}

TEST(KsIOSMemoryTest, TheDataEndsWhereTheLastWriteEnded) {
    KsIOSMemory stream;
    ASSERT_EQ(writeBytes(stream, patternBytes(9000, 1)), 9000u);
    stream.setMode(0);
    // The rewrite starts at the beginning and ends after 5 bytes, which cuts off the other 8995
    // although their blocks were filled before.
    ASSERT_EQ(stream.write("short", 1, 5), 5);
    stream.setMode(0);
    EXPECT_EQ(readRest(stream), "short");
}

TEST(KsIOSMemoryTest, WritingAfterReadingToTheEndAppends) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("abc", 1, 3), 3);
    stream.setMode(0);
    // This read is also what moves the cursor to offset 3, so the next write continues there
    // instead of overwriting "abc".
    EXPECT_EQ(readRest(stream), "abc");
    EXPECT_EQ(stream.write("def", 1, 3), 3);
    stream.setMode(0);
    EXPECT_EQ(readRest(stream), "abcdef");
}

TEST(KsIOSMemoryTest, AFullChainStopsTheWriteAtTheLastWholeElement) {
    struct Case {
        std::uint16_t size;
        std::size_t stored;  // elements that fit the 64 blocks
    };
    // Elements of 3000 bytes fit 87 times, taking 261000 bytes and leaving 1144 that must stay out
    // of the data. Sizes 1 and 4096 fill the chain exactly.
    for (const Case c : {Case{1, kChain}, Case{3000, kChain / 3000}, Case{4096, 64}}) {
        SCOPED_TRACE(testing::Message() << "element size " << c.size);
        KsIOSMemory stream;
        const std::size_t perCall = 60000 / c.size;
        const std::string bytes = patternBytes(kChain + 3 * std::size_t{c.size}, c.size);
        std::size_t elements = 0;
        // Offers three elements too many, so the last call comes up short. With size 3000 the
        // calls offer 20 each up to element 80, then 10, of which 7 are taken.
        for (std::size_t at = 0; at < bytes.size() / c.size; at += perCall) {
            const auto n =
                static_cast<std::uint16_t>(std::min(perCall, bytes.size() / c.size - at));
            elements += stream.write(bytes.data() + at * c.size, c.size, n);
        }
        EXPECT_EQ(elements, c.stored);
        EXPECT_EQ(stream.write(bytes.data(), c.size, 1), 0) << "no room for another element";
        stream.setMode(0);
        EXPECT_TRUE(sameBytes(readRest(stream), bytes.substr(0, c.stored * c.size)))
            << "the data holds exactly the elements reported, no part of the one that failed";
    }
}

TEST(KsIOSMemoryTest, AFailedBlockAllocationStopsTheWriteWithoutLoss) {
    AllocationFailureInjector injector;
    {
        KsIOSMemory stream;
        const std::string bytes = patternBytes(3 * kBlock, 5);
        // Armed once the stream has its first block and the test data exists, so the count starts
        // with the blocks this write needs: the second succeeds and the third fails, leaving two
        // full blocks, 8192 bytes.
        injector.failNth(2);  // the third block
        EXPECT_EQ(stream.write(bytes.data(), 1, static_cast<std::uint16_t>(bytes.size())),
                  2 * kBlock);
        // The failed allocation is tried again by the next write, which continues directly after
        // the bytes reported as stored.
        EXPECT_EQ(stream.write(bytes.data() + 2 * kBlock, 1, 100), 100) << "memory is back";
        stream.setMode(0);
        EXPECT_TRUE(sameBytes(readRest(stream), bytes.substr(0, 2 * kBlock + 100)));
    }
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(KsIOSMemoryTest, AStreamWhoseFirstBlockCouldNotBeAllocatedStillWorks) {
    AllocationFailureInjector injector;
    injector.failNth(2);  // the object itself, then its first block
    // Created with new so that the object takes the first allocation and its block the second.
    // Construction must still succeed, with the missing block obtained by the later write.
    KsIOSMemory* stream = new KsIOSMemory;
    ASSERT_NE(stream, nullptr);
    char buffer[4] = {};
    EXPECT_EQ(stream->read(buffer, 1, 4), 0);
    EXPECT_EQ(stream->write("abcd", 1, 4), 4);
    stream->setMode(0);
    EXPECT_EQ(stream->read(buffer, 1, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    delete stream;
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST(KsIOSMemoryTest, AddBufferMovesTheCursorToANewBlockAndTheSkippedBytesReadAsZero) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("head", 1, 4), 4);
    // Leaves 4092 bytes of the first block unwritten. They become part of the data once "tail" is
    // written, for a total of 4100 bytes.
    stream.addBuffer();
    ASSERT_EQ(stream.write("tail", 1, 4), 4);
    stream.setMode(0);
    EXPECT_EQ(readRest(stream), "head" + std::string(kBlock - 4, '\0') + "tail");
}

TEST(KsIOSMemoryTest, AddBufferOnAFullChainChangesNothing) {
    AllocationFailureInjector injector;
    KsIOSMemory stream;
    const std::string bytes = patternBytes(kChain, 9);
    ASSERT_EQ(writeBytes(stream, bytes), kChain);
    // Read after the fill, because filling the chain allocates blocks itself.
    const std::size_t before = injector.allocations();
    stream.addBuffer();
    EXPECT_EQ(injector.allocations(), before) << "no 65th block";
    stream.setMode(0);
    EXPECT_TRUE(sameBytes(readRest(stream), bytes));
}

TEST(KsIOSMemoryTest, OpenCloseFlushAndTheNameHaveNothingToDo) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("abc", 1, 3), 3);
    // Repeating the calls shows that close leaves no closed state behind: each open and each close
    // returns 1 again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stream.open(), 1);
        EXPECT_EQ(stream.close(), 1);
        stream.flush();
    }
    KsString name("previous");
    stream.getFileName(name);
    EXPECT_STREQ(name.str(), "");
    stream.setMode(0);
    EXPECT_EQ(readRest(stream), "abc") << "close keeps the data";
}

TEST(KsIOSMemoryTest, NullBuffersMoveNothing) {
    KsIOSMemory stream;
    ASSERT_EQ(stream.write("abcdef", 1, 6), 6);
    // The length is more than the first block has left, so the refusal also covers a write that
    // would have needed another block.
    EXPECT_EQ(stream.write(nullptr, 1, 5000), 0) << "writing from nothing";
    stream.setMode(KsIOStream::modeRead);
    EXPECT_EQ(stream.read(nullptr, 2, 2), 0) << "reading into nothing";
    char back[8] = {};
    // Six bytes come back, so the refused read left the cursor at the start and the refused write
    // did not move the end of the data.
    EXPECT_EQ(stream.read(back, 1, 8), 6) << "the data and the cursor stayed";
    EXPECT_STREQ(back, "abcdef");
}

}  // namespace
