// SPDX-License-Identifier: MIT
// Sweep scenarios for the string family: growth of KsString and the copies of
// KsBuffer. A failed growth shows one out-of-memory box and leaves the string as it
// was; a failed new-expression yields null and shows nothing.
#include <gtest/gtest.h>

#include <string>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

// The length comes from len(), so text after an embedded NUL is compared too; building from the
// pointer alone would stop at the first NUL. The KsBuffer scenarios below rely on this.
std::string contents(const KsString& s) {
    return std::string(s.str(), s.len());
}

// One operation on a string built beforehand that needs a larger block: it either
// completes or leaves the string exactly as it was.
struct GrowingCase {
    const char* name;
    const char* initial;
    const char* expected;
    // Runs with the allocation armed, so it should do nothing but the one growth under test. A
    // lambda without captures converts to this plain pointer.
    void (*operation)(KsString& text);
};

// Each initial text fits a sixteen-byte block with its NUL and each expected text does not:
// "fifteen chars.." takes 15 + 1 = 16 bytes, so one more character forces a growth, and "total: "
// grows from 7 to 18 characters. The case that appends the string's own text passes a pointer into
// the very block being replaced, so those bytes must still be readable when they are copied.
const GrowingCase kGrowingCases[] = {
    {"assign a longer text", "short", "a text too long for a sixteen-byte block",
     [](KsString& text) { text = "a text too long for a sixteen-byte block"; }},
    {"append a text across the block", "0123456789abc", "0123456789abcdefghij",
     [](KsString& text) { text.append("defghij"); }},
    {"append part of the string's own text", "abcdefghijkl", "abcdefghijklefghijkl",
     [](KsString& text) { text.append(text.str() + 4); }},
    {"append a character to a full block", "fifteen chars..", "fifteen chars..!",
     [](KsString& text) { text.append('!'); }},
    {"append a number", "total: ", "total: -2147483648",
     [](KsString& text) { text << std::int32_t{-2147483647 - 1}; }},
};

// The string is built in the constructor, before the sweep arms a failure, so only allocations
// made by the operation itself are counted. The case is held by reference, which works because the
// table has static storage.
class GrowingOperation : public Scenario {
  public:
    explicit GrowingOperation(const GrowingCase& c) : c(c), text(c.initial) {}
    void act() override { c.operation(text); }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(contents(text), outcome.hit ? c.initial : c.expected);
        // The terminator must still stand right behind the text, whether the growth went through
        // or was refused.
        EXPECT_EQ(text.str()[text.len()], '\0');
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    const GrowingCase& c;
    KsString text;
};

// Registers the whole table during static initialization, one scenario per row. The factory
// captures a reference to the array element, not to a loop copy, so it stays valid when the sweep
// calls it later, once for each run.
const bool kGrowingCasesRegistered = [] {
    for (const GrowingCase& c : kGrowingCases) {
        vorad::test::oom::addScenario("strings", c.name,
                                      [&c] { return std::make_unique<GrowingOperation>(c); });
    }
    return true;
}();

// Fifteen characters and the NUL fill sixteen bytes, so inserting 'X' at index 3 cannot be done in
// place. After a refusal the tail must not have been shifted already.
class InsertIntoAFullBlock : public Scenario {
  public:
    void act() override { result = text.insertChar('X', 3); }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(result, outcome.hit ? 0 : 1);
        EXPECT_EQ(contents(text), outcome.hit ? "abcdefghijklmno" : "abcXdefghijklmno");
        EXPECT_EQ(text.str()[text.len()], '\0');
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsString text{"abcdefghijklmno"};
    // Starts at -1, a value that matches neither expected result, so a call that never stored its
    // result cannot pass.
    std::int16_t result = -1;
};
VORAD_OOM_SCENARIO(InsertIntoAFullBlock, "strings", "insert a character into a full block");

class GrowPastTheBlock : public Scenario {
  public:
    void act() override { result = text.grow(40); }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(result, outcome.hit ? 0 : 1);
        // A successful grow(40) makes 40 the length of the string, not just its capacity. Only the
        // first three characters are compared below, as nothing is asserted about the added ones.
        EXPECT_EQ(text.len(), outcome.hit ? 3 : 40);
        EXPECT_EQ(std::string(text.str(), 3), "abc") << "the text moves with the block";
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsString text{"abc"};
    std::int16_t result = -1;
};
VORAD_OOM_SCENARIO(GrowPastTheBlock, "strings", "grow past the block");

// Appending one character at a time: a refused growth loses that one character,
// and every later append goes on from the text as it was.
class BuildCharacterByCharacter : public Scenario {
  public:
    void act() override {
        for (char c : kAlphabet) {
            text.append(c);
        }
    }
    void check(const RunOutcome& outcome) override {
        const std::string built = contents(text);
        if (!outcome.hit) {
            EXPECT_EQ(built, kAlphabet);
        } else {
            // Must be an ASSERT: were nothing missing, the loop below would run to the end of the
            // alphabet and substr(lost + 1) would throw.
            ASSERT_EQ(built.size(), kAlphabet.size() - 1);
            std::size_t lost = 0;
            // Finds where the two texts part. If 'p' at index 15 was refused, built reads
            // "...noqr...", lost stops at 15, and the rest from there must equal the alphabet from
            // index 16.
            while (lost < built.size() && built[lost] == kAlphabet[lost]) {
                ++lost;
            }
            EXPECT_EQ(built.substr(lost), kAlphabet.substr(lost + 1))
                << "only one character may be missing";
        }
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    KsString text;
};
VORAD_OOM_SCENARIO(BuildCharacterByCharacter, "strings", "build a text one character at a time");

// A string made with a new-expression: the object is the first allocation, its
// text the second.
class NewStringCopy : public Scenario {
  public:
    // Deleting null does nothing, so this also covers the runs in which the object itself was
    // refused.
    ~NewStringCopy() override { delete copy; }
    void act() override { copy = new KsString(source); }
    void check(const RunOutcome& outcome) override {
        if (outcome.hit && outcome.failedAllocation == 1) {
            EXPECT_EQ(copy, nullptr) << "a refused object gives a null new-expression";
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(copy, nullptr);
        // Here a refusal can only have hit the text: the object exists but is empty, and one box
        // was shown.
        EXPECT_EQ(contents(*copy), outcome.hit ? "" : "copied text");
        EXPECT_STREQ(source.str(), "copied text");
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsString source{"copied text"};
    KsString* copy = nullptr;
};
VORAD_OOM_SCENARIO(NewStringCopy, "strings", "new-expression copying a string");

// The explicit length of 38 is needed because the literal begins with a NUL and would otherwise
// give an empty string. It counts the NUL written at the end, but not the terminator the compiler
// adds.
const std::string kBytesWithNuls("\0ab\0cd\0\0efghijklmnopqrstuvwxyz\0ABCDEF\0", 38);

class BufferCopy : public Scenario {
  public:
    BufferCopy() { buffer.copy("x\0y\0z", 5); }
    void act() override {
        buffer.copy(kBytesWithNuls.data(), static_cast<std::uint16_t>(kBytesWithNuls.size()));
    }
    void check(const RunOutcome& outcome) override {
        // The old bytes also need an explicit length, or the expected value would end after "x".
        EXPECT_EQ(contents(buffer), outcome.hit ? std::string("x\0y\0z", 5) : kBytesWithNuls);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBuffer buffer;
};
VORAD_OOM_SCENARIO(BufferCopy, "strings", "byte buffer copy with embedded NULs");

// The tagged record file puts a record that lies across two blocks together with
// a copy at an offset.
class BufferCopyAtOffset : public Scenario {
  public:
    // The first 10 bytes are in place before the failure is armed; act() adds the other 28 at
    // offset 10, for 38 in all. A refused growth must leave the first 10 alone.
    BufferCopyAtOffset() { buffer.copy(kBytesWithNuls.data(), 10); }
    void act() override {
        buffer.copy(10, kBytesWithNuls.data() + 10,
                    static_cast<std::uint16_t>(kBytesWithNuls.size() - 10));
    }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(contents(buffer), outcome.hit ? kBytesWithNuls.substr(0, 10) : kBytesWithNuls);
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBuffer buffer;
};
VORAD_OOM_SCENARIO(BufferCopyAtOffset, "strings", "byte buffer copy at an offset");

// Copy construction and copy assignment of buffers: each is one allocation, and a
// refused one leaves its target as it was (empty for the new buffer).
class BufferCopies : public Scenario {
  public:
    BufferCopies() {
        source.copy(kBytesWithNuls.data(), static_cast<std::uint16_t>(kBytesWithNuls.size()));
        target.copy("hello", 5);
    }
    ~BufferCopies() override { delete constructed; }
    void act() override {
        constructed = new KsBuffer(source);
        target = source;
    }
    void check(const RunOutcome& outcome) override {
        // Counts the allocations in the order act() makes them: 1 is the new object, 2 its bytes,
        // 3 the larger block for target. It is 0 when nothing was refused, which takes the success
        // side of every test below.
        const std::size_t failed = outcome.failedAllocation;
        if (failed == 1) {
            EXPECT_EQ(constructed, nullptr);
        } else {
            ASSERT_NE(constructed, nullptr);
            EXPECT_EQ(contents(*constructed), failed == 2 ? "" : kBytesWithNuls);
        }
        // With a single failure, a refusal in the construction does not stop the later assignment,
        // so target keeps "hello" only when the third allocation fails.
        EXPECT_EQ(contents(target), failed == 3 ? "hello" : kBytesWithNuls);
        EXPECT_EQ(contents(source), kBytesWithNuls);
        expectOutOfMemoryBoxes(outcome, failed == 2 || failed == 3 ? 1 : 0);
    }

  private:
    KsBuffer source;
    KsBuffer target;
    KsBuffer* constructed = nullptr;
};
VORAD_OOM_SCENARIO(BufferCopies, "strings", "byte buffer copy construction and assignment");

class NewSizedBuffer : public Scenario {
  public:
    ~NewSizedBuffer() override { delete buffer; }
    void act() override { buffer = new KsBuffer(100); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(buffer, nullptr);
            expectOutOfMemoryBoxes(outcome, 0);
            return;
        }
        ASSERT_NE(buffer, nullptr);
        // The sized constructor sets the length to 100 at once; if its block is refused, the
        // buffer is left with length 0.
        EXPECT_EQ(buffer->len(), outcome.hit ? 0 : 100);
        // The text is looked at only after a refusal, since the contents of a fresh 100-byte
        // buffer are not part of this check.
        EXPECT_STREQ(outcome.hit ? buffer->str() : "", "");
        expectOutOfMemoryBoxes(outcome, outcome.hit ? 1 : 0);
    }

  private:
    KsBuffer* buffer = nullptr;
};
VORAD_OOM_SCENARIO(NewSizedBuffer, "strings", "new-expression of a sized byte buffer");

}  // namespace
