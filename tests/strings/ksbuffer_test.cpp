// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;

// The longest content a buffer can hold.
constexpr std::size_t kLongestContent = 65519;

// The length comes from len() and not from a terminator search, so bytes after an embedded NUL
// take part in the comparisons.
std::string contentsOf(const KsBuffer& buffer) {
    return std::string(buffer.str(), buffer.len());
}

TEST(KsBufferTest, SizeZeroGivesAnEmptyBufferWithoutABlock) {
    // The injector has to exist before the buffer, or an allocation made by the constructor would
    // go uncounted.
    AllocationFailureInjector injector;
    KsBuffer buffer(0);
    EXPECT_EQ(buffer.len(), 0);
    ASSERT_NE(buffer.str(), nullptr);
    EXPECT_STREQ(buffer.str(), "");
    EXPECT_EQ(injector.allocations(), 0u);
}

TEST(KsBufferTest, SizeGivesThatLengthInOneSixteenByteBlock) {
    AllocationFailureInjector injector;
    KsBuffer buffer(10);
    EXPECT_EQ(buffer.len(), 10);
    EXPECT_EQ(injector.allocations(), 1u);
    // The count of 1 was already reached by the constructor, so an unchanged count means the 15
    // bytes went into that same block.
    buffer.copy("abcdefghijklmno", 15);
    EXPECT_EQ(injector.allocations(), 1u) << "15 bytes fit the 16-byte block";
    EXPECT_EQ(contentsOf(buffer), "abcdefghijklmno");
}

// One copy: either copy(src, count), or copy(offset, src, count) when atOffset.
struct CopyStep {
    // When false, offset is ignored and the step replaces the content from the start.
    bool atOffset;
    std::uint16_t offset;
    // Its size is passed as the count, so an empty string makes a zero-count copy from a non-null
    // pointer.
    std::string bytes;
};

struct CopyCase {
    const char* name;
    std::vector<CopyStep> steps;
    // Length after the last step. A non-empty copy at an offset ends the content at offset +
    // count, even if it was longer before: "abcdef" with "XY" at 2 has length 4.
    std::uint16_t length;
    // Expected bytes; '?' marks a position whose value is undefined.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a raw
// byte dump.
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class KsBufferCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(KsBufferCopyTest, LeavesTheCountedBytes) {
    const CopyCase& c = GetParam();
    KsBuffer buffer;
    for (const CopyStep& step : c.steps) {
        const auto count = static_cast<std::uint16_t>(step.bytes.size());
        KsBuffer& result = step.atOffset ? buffer.copy(step.offset, step.bytes.data(), count)
                                         : buffer.copy(step.bytes.data(), count);
        EXPECT_EQ(&result, &buffer);
    }
    // A fatal check, because the loop below reads expected.size() bytes and a shorter buffer might
    // not have them.
    ASSERT_EQ(buffer.len(), c.length);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        if (c.expected[i] != '?') {
            EXPECT_EQ(buffer.str()[i], c.expected[i]) << "byte " << i;
        }
    }
}

// GapIsUndefined writes one byte at offset 4 after two bytes, so the length is 5 and positions 2
// and 3 are not compared. OffsetCopyAcrossABlockMove needs 3 + 20 = 23 bytes, more than the 15
// that a 16-byte block takes, so the first three must be carried into the new block.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KsBufferCopyTest,
    ::testing::Values(
        CopyCase{"EmbeddedNul", {{false, 0, std::string("a\0b", 3)}}, 3, std::string("a\0b", 3)},
        CopyCase{"ZeroCountKeepsTheBytes", {{false, 0, "abc"}, {false, 0, ""}}, 3, "abc"},
        CopyCase{"ZeroCountAtAnOffsetKeepsTheBytes", {{false, 0, "abc"}, {true, 1, ""}}, 3, "abc"},
        CopyCase{"AppendAtTheEnd", {{false, 0, "abc"}, {true, 3, "de"}}, 5, "abcde"},
        CopyCase{"OverwriteShortens", {{false, 0, "abcdef"}, {true, 2, "XY"}}, 4, "abXY"},
        CopyCase{"GapIsUndefined", {{false, 0, "ab"}, {true, 4, "Z"}}, 5, "ab??Z"},
        CopyCase{"ShorterCopyReplaces", {{false, 0, "abcdef"}, {false, 0, "xy"}}, 2, "xy"},
        CopyCase{"OffsetCopyAcrossABlockMove",
                 {{false, 0, "abc"}, {true, 3, "0123456789ABCDEFGHIJ"}},
                 23,
                 "abc0123456789ABCDEFGHIJ"}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST(KsBufferTest, SixteenBytesMoveToAThirtyTwoByteBlock) {
    AllocationFailureInjector injector;
    KsBuffer buffer;
    buffer.copy("0123456789", 10);
    buffer.copy("0123456789abcdef", 16);
    EXPECT_EQ(injector.allocations(), 2u);
    // Two allocations with one live block show that the 16-byte block was released after the move.
    EXPECT_EQ(injector.liveBlocks(), 1u);
    EXPECT_EQ(contentsOf(buffer), "0123456789abcdef");
    buffer.copy("0123456789abcdefghijklmnopqrstu", 31);
    EXPECT_EQ(injector.allocations(), 2u) << "31 bytes fit the 32-byte block";
}

TEST(KsBufferTest, ReusesItsBlockAfterNullTerminateZero) {
    AllocationFailureInjector injector;
    KsBuffer buffer;
    buffer.copy("record one", 10);
    // This sets the length to 0 but keeps the block, which is why the next copy needs no
    // allocation.
    buffer.nullTerminate(0);
    EXPECT_EQ(buffer.len(), 0);
    buffer.copy("record two", 10);
    EXPECT_EQ(injector.allocations(), 1u);
    EXPECT_EQ(contentsOf(buffer), "record two");
}

TEST(KsBufferTest, CopiesFromItsOwnBytes) {
    KsBuffer buffer;
    buffer.copy("abcdefghijklmno", 15);
    // The source lies in the block that the copy has to replace.
    buffer.copy(15, buffer.str(), 15);
    EXPECT_EQ(contentsOf(buffer), "abcdefghijklmnoabcdefghijklmno");
    // Source and destination now overlap inside one block: the four bytes at index 3 move down to
    // index 0, and the length drops from 30 to 4.
    buffer.copy(buffer.str() + 3, 4);
    EXPECT_EQ(contentsOf(buffer), "defg");
}

TEST(KsBufferTest, CopiesKeepEveryByte) {
    const std::string bytes("a\0b\0c", 5);
    KsBuffer source;
    source.copy(bytes.data(), 5);
    KsBuffer copied(source);
    EXPECT_EQ(contentsOf(copied), bytes);
    EXPECT_NE(copied.str(), source.str());

    KsBuffer assigned;
    assigned.copy("zzzzzzzz", 8);
    assigned = source;
    EXPECT_EQ(contentsOf(assigned), bytes);
    const KsBuffer& itself = assigned;
    assigned = itself;
    EXPECT_EQ(contentsOf(assigned), bytes);

    KsBuffer empty;
    assigned = empty;
    EXPECT_EQ(assigned.len(), 0);
    EXPECT_STREQ(assigned.str(), "");

    KsBuffer oneByte;
    oneByte.copy(bytes.data() + 1, 1);
    assigned = oneByte;
    EXPECT_EQ(contentsOf(assigned), std::string(1, '\0'));
}

TEST(KsBufferTest, TextAssignmentStillWorks) {
    KsBuffer buffer;
    buffer = "text";
    EXPECT_EQ(contentsOf(buffer), "text");
}

TEST(KsBufferLimitTest, ContentsUpToTheLongestFitAndBeyondCopyNothing) {
    const std::string big(kLongestContent, 'x');
    MessageRecorder recorder;
    KsBuffer buffer;
    buffer.copy(0, big.data(), static_cast<std::uint16_t>(kLongestContent));
    EXPECT_EQ(buffer.len(), kLongestContent);
    EXPECT_EQ(recorder.count(), 0u);

    struct Overflow {
        std::uint16_t offset;
        std::uint16_t count;
    };
    // The first two sums are 65520, one past the longest content. The last two do not fit 16 bits:
    // 65535 + 65535 would wrap to 65534 and 1 + 65535 to 0, so a limit check made on a wrapped sum
    // could accept them.
    for (const Overflow& o :
         {Overflow{65000, 520}, Overflow{65519, 1}, Overflow{65535, 65535}, Overflow{1, 65535}}) {
        SCOPED_TRACE(testing::Message() << o.offset << " + " << o.count);
        // Each round expects exactly one message, so those of the previous round must go first.
        recorder.clear();
        KsBuffer small;
        small.copy("abc", 3);
        // The source really holds count bytes, so the refusal can't be put down to a short source.
        const std::string source(o.count, 'y');
        KsBuffer& result = small.copy(o.offset, source.data(), o.count);
        EXPECT_EQ(&result, &small);
        EXPECT_TRUE(recorder.onlyOutOfMemory(1));
        EXPECT_EQ(contentsOf(small), "abc");
    }
}

TEST(KsBufferAllocationFailureTest, EachCopyLeavesTheBufferUnchanged) {
    struct Failing {
        const char* name;
        bool atOffset;
    };
    for (const Failing& f : {Failing{"copy", false}, Failing{"copy at offset", true}}) {
        SCOPED_TRACE(f.name);
        MessageRecorder recorder;
        AllocationFailureInjector injector;
        KsBuffer buffer;
        buffer.copy("abc", 3);
        // Failing starts after "abc" has its block. The 40 bytes below don't fit that block, so
        // both forms of copy have to ask for a new one.
        injector.failAll(true);
        const std::string more(40, 'm');
        KsBuffer& result =
            f.atOffset ? buffer.copy(3, more.data(), 40) : buffer.copy(more.data(), 40);
        EXPECT_EQ(&result, &buffer);
        EXPECT_TRUE(recorder.onlyOutOfMemory(1));
        EXPECT_EQ(contentsOf(buffer), "abc");
        // The old block may be released only once the new one is there; here it stays as the
        // single live block.
        EXPECT_EQ(injector.liveBlocks(), 1u);
    }
}

TEST(KsBufferAllocationFailureTest, ConstructorsGiveAnEmptyBuffer) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBuffer source;
    source.copy("a\0b", 3);
    // The source gets its block before this line, and that is the one live block counted at the
    // end. The two constructors below report one failure each.
    injector.failAll(true);
    KsBuffer sized(10);
    KsBuffer copied(source);
    EXPECT_EQ(sized.len(), 0);
    EXPECT_EQ(copied.len(), 0);
    EXPECT_STREQ(copied.str(), "");
    EXPECT_TRUE(recorder.onlyOutOfMemory(2));
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST(KsBufferAllocationFailureTest, AssignmentLeavesTheTargetUnchanged) {
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsBuffer source;
    // The temporary string lives until the end of the full expression, so its data() stays valid
    // during the copy.
    source.copy(std::string(40, 's').data(), 40);
    KsBuffer target;
    target.copy("t\0t", 3);
    injector.failAll(true);
    target = source;
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    EXPECT_EQ(contentsOf(target), std::string("t\0t", 3));
    // One block belongs to the source and one to the target, which keeps its own after the failed
    // assignment.
    EXPECT_EQ(injector.liveBlocks(), 2u);
}

TEST(KsBufferTest, NullSourceWithACountCopiesNothing) {
    KsBuffer buffer;
    buffer.copy("abc", 3);
    // Created after the buffer has its block, so the expected count is 0 and not 1.
    AllocationFailureInjector injector;
    MessageRecorder recorder;
    buffer.copy(nullptr, 10);
    buffer.copy(1, nullptr, 10);
    // Offset 40 lies beyond the present block. The null source has to be noticed before room is
    // made, or this call would allocate.
    buffer.copy(40, nullptr, 1);
    EXPECT_EQ(contentsOf(buffer), "abc");
    EXPECT_EQ(injector.allocations(), 0u);
    EXPECT_EQ(recorder.count(), 0u);
}

}  // namespace
