// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::MessageRecorder;

// Longest text a resource string loads.
constexpr std::size_t kLongestLoadedText = 512;

// A loader that records every call and answers from its own table with the
// contract of the default one.
struct RecordedLoad {
    std::uint16_t instance;
    std::uint16_t id;
    std::int16_t size;
};

// The loader is a plain function without a context argument, so its record and its table live at
// namespace scope. SetUp() empties both, otherwise the counts would carry over from one test to
// the next.
std::vector<RecordedLoad> loads;
std::map<std::pair<std::uint16_t, std::uint16_t>, std::string> loaderTable;

std::int16_t recordingLoader(std::uint16_t instance, std::uint16_t id, char* buffer,
                             std::int16_t size) {
    loads.push_back({instance, id, size});
    const auto found = loaderTable.find({instance, id});
    if (found == loaderTable.end() || size <= 0) {
        return 0;
    }
    // The size includes the terminator, so at most size - 1 characters are copied and the returned
    // count leaves the NUL out. With size 513 a text of 600 characters gives 512, and the NUL goes
    // to index 512.
    const std::size_t count = std::min(found->second.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, found->second.data(), count);
    buffer[count] = '\0';
    return static_cast<std::int16_t>(count);
}

// Writes one byte more than it is told the buffer holds, and no terminator.
std::int16_t overrunningLoader(std::uint16_t, std::uint16_t, char* buffer, std::int16_t size) {
    loads.push_back({0, 0, size});
    std::memset(buffer, 'x', static_cast<std::size_t>(size) + 1);
    return size;
}

class KsNlsStrTest : public ::testing::Test {
  protected:
    static constexpr std::uint16_t kInstance = 0x4d2;

    void SetUp() override {
        loads.clear();
        loaderTable.clear();
        ksSetStringLoader(recordingLoader);
    }
    // Passing null brings the default loader back, so tests that run later do not reach the
    // recording one.
    void TearDown() override { ksSetStringLoader(nullptr); }

    static void provide(std::uint16_t id, std::string text) {
        loaderTable[{kInstance, id}] = std::move(text);
    }
};

TEST_F(KsNlsStrTest, LoadsOnceOnTheFirstStrAndNeverBefore) {
    provide(7, "Seven");
    KsNlsStr s(7, kInstance);
    EXPECT_EQ(s.len(), 0);
    EXPECT_EQ(s.findChar('S', 0), -1);
    EXPECT_EQ(s.findCharRev('S', 0), -1);
    const KsString empty;
    // The addresses are compared, so indexing an unloaded object must give the very character that
    // an empty KsString gives.
    EXPECT_EQ(&s[0], &empty[0]) << "the scratch character, as on an empty string";
    EXPECT_TRUE(loads.empty()) << "nothing but str() loads";
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(s.str(), "Seven");
    }
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].instance, kInstance);
    EXPECT_EQ(loads[0].id, 7);
    // 512 characters of text and one byte for the terminator.
    EXPECT_EQ(loads[0].size, 513);
    EXPECT_EQ(s.len(), 5);
    EXPECT_EQ(s.findChar('v', 0), 2);
}

TEST_F(KsNlsStrTest, IsNumberSeesTheTextOnlyOnceLoaded) {
    provide(1, "abc");
    KsNlsStr s(1, kInstance);
    EXPECT_EQ(s.isNumber(), 1);
    // Called only for its side effect. Until then the object counts as empty, and isNumber()
    // answers 1 for an empty text.
    s.str();
    EXPECT_EQ(s.isNumber(), 0);
}

// str() is called four times but the loader only once, so a lookup that finds nothing also counts
// as the one attempt.
TEST_F(KsNlsStrTest, MissingStringStaysEmptyAndIsNotTriedAgain) {
    KsNlsStr s(99, kInstance);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(s.str(), nullptr);
        EXPECT_STREQ(s.str(), "");
    }
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(s.len(), 0);
}

TEST_F(KsNlsStrTest, ComparisonLoadsTheTextFirst) {
    provide(2, "Hello");
    KsNlsStr s(2, kInstance);
    EXPECT_EQ(s == "hELLO", 1);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(KsNlsStrTest, CopiesLoadTheSourceOnceAndHoldItsText) {
    provide(3, "copied");
    KsNlsStr source(3, kInstance);
    // Copying reads the source through str(), which triggers the single load. The later copies
    // take the text together with the loaded state, so id 4 is never looked up.
    KsString plain(source);
    EXPECT_STREQ(plain.str(), "copied");
    KsNlsStr copy(source);
    EXPECT_STREQ(copy.str(), "copied");
    KsNlsStr assigned(4, kInstance);
    assigned = source;
    EXPECT_STREQ(assigned.str(), "copied");
    EXPECT_EQ(loads.size(), 1u) << "copies are loaded already";
}

// Assigning a text does not mark the object as loaded, so the first str() still asks the loader
// and overwrites "assigned" if it finds something. After that attempt an assigned text stays, as
// "later" does. The two loads are one for each object.
TEST_F(KsNlsStrTest, TheFirstStrReplacesATextAssignedBeforeIt) {
    provide(10, "from the table");
    KsNlsStr found(10, kInstance);
    KsNlsStr missing(11, kInstance);
    found = "assigned";
    missing = "assigned";
    EXPECT_TRUE(loads.empty());
    EXPECT_STREQ(found.str(), "from the table");
    EXPECT_STREQ(missing.str(), "assigned") << "a missing string replaces nothing";
    found = "later";
    EXPECT_STREQ(found.str(), "later");
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(KsNlsStrTest, ALongStringGivesItsFirst512Characters) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    provide(5, text);
    KsNlsStr s(5, kInstance);
    EXPECT_EQ(std::string(s.str()), text.substr(0, kLongestLoadedText));
    EXPECT_EQ(s.len(), kLongestLoadedText);
}

TEST_F(KsNlsStrTest, ALoaderThatIgnoresTheSizeStaysInsideTheBuffer) {
    ksSetStringLoader(overrunningLoader);
    // Told 513, the loader fills 514 bytes and returns 513. The object's buffer therefore needs
    // room beyond the size it announces, and the object has to end the text itself.
    KsNlsStr s(1, kInstance);
    EXPECT_LE(std::strlen(s.str()), 513u);
    EXPECT_EQ(s.len(), std::strlen(s.str()));
}

TEST_F(KsNlsStrTest, AllocationFailureLeavesItEmptyAndNotLoadedAgain) {
    provide(6, "needs a block");
    MessageRecorder recorder;
    AllocationFailureInjector injector;
    KsNlsStr s(6, kInstance);
    injector.failAll(true);
    EXPECT_STREQ(s.str(), "");
    EXPECT_TRUE(recorder.onlyOutOfMemory(1));
    // Memory is available again, yet the text stays empty: the loader had already answered, and
    // storing its answer was the step that failed. The attempt is used up all the same.
    injector.failAll(false);
    EXPECT_STREQ(s.str(), "");
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_EQ(injector.liveBlocks(), 0u);
}

TEST_F(KsNlsStrTest, AssignmentThatCannotAllocateLeavesTheTargetWhollyAsItWas) {
    provide(1, "the target's own text");
    provide(2, "the source's text, longer than the target's block");
    provide(3, "short");
    KsNlsStr source(2, kInstance);
    ASSERT_STREQ(source.str(), "the source's text, longer than the target's block");
    KsNlsStr unloaded(1, kInstance);
    KsNlsStr loaded(3, kInstance);
    ASSERT_STREQ(loaded.str(), "short");
    MessageRecorder recorder;
    {
        // The inner scope ends the failures before the final checks, since the unloaded object
        // needs memory for its own text there.
        AllocationFailureInjector injector;
        injector.failAll(true);
        unloaded = source;
        loaded = source;
    }
    EXPECT_TRUE(recorder.onlyOutOfMemory(2));
    EXPECT_STREQ(loaded.str(), "short") << "its text stays";
    EXPECT_STREQ(unloaded.str(), "the target's own text")
        << "still not loaded, it loads its own id on the first str()";
    // One load each for source, loaded and unloaded. The failed assignment must not mark its
    // target as loaded, or the third load would never happen.
    EXPECT_EQ(loads.size(), 3u);
}

TEST_F(KsNlsStrTest, SelfAssignmentChangesNothing) {
    provide(7, "itself");
    KsNlsStr s(7, kInstance);
    KsNlsStr& same = s;
    s = same;
    // Self-assignment has to be recognised before the source's text is read, because reading it
    // would load it.
    EXPECT_TRUE(loads.empty()) << "assigning itself loads nothing";
    EXPECT_STREQ(s.str(), "itself");
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(KsNlsStrTest, AnObjectNeverAskedForItsTextCostsNothing) {
    provide(8, "unused");
    AllocationFailureInjector injector;
    { KsNlsStr s(8, kInstance); }
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(injector.allocations(), 0u);
}

// The default loader, reading the tables registered with ksRegisterStringTable.
class StringTableTest : public ::testing::Test {
  protected:
    // This selects the default loader but does not clear the registered tables. Entries stay from
    // test to test, so each test uses instance numbers of its own.
    void SetUp() override { ksSetStringLoader(nullptr); }
};

TEST_F(StringTableTest, ResourceStringsReadTheRegisteredTables) {
    // Both modules use id 1, so the two texts stay apart only if the instance is part of the key.
    ASSERT_EQ(ksRegisterStringTable(101, 1, "first module"), 1);
    ASSERT_EQ(ksRegisterStringTable(102, 1, "second module"), 1);
    KsNlsStr first(1, 101);
    KsNlsStr second(1, 102);
    KsNlsStr missing(2, 101);
    EXPECT_STREQ(first.str(), "first module");
    EXPECT_STREQ(second.str(), "second module");
    EXPECT_STREQ(missing.str(), "");
}

TEST_F(StringTableTest, RegisteringAgainReplacesAndNullRemoves) {
    ksRegisterStringTable(103, 9, "old");
    ksRegisterStringTable(103, 9, "new");
    // An object loads only once, so each check builds a new one to see the present table. The
    // temporary lives until the end of the full expression, which keeps the pointer from str()
    // valid during the comparison.
    EXPECT_STREQ(KsNlsStr(9, 103).str(), "new");
    ksRegisterStringTable(103, 9, nullptr);
    EXPECT_STREQ(KsNlsStr(9, 103).str(), "");
}

// Whatever the process's locale, an id held in one language only reads that
// language, and removing one language leaves the others.
TEST_F(StringTableTest, EachLanguageOfAnIdIsKeptAndRemovedOnItsOwn) {
    ASSERT_EQ(ksRegisterStringTableLanguage(105, 4, 0x0407, "Deutsch"), 1);
    ASSERT_EQ(ksRegisterStringTableLanguage(105, 5, 0x0411, "nihongo"), 1);
    EXPECT_STREQ(KsNlsStr(4, 105).str(), "Deutsch");
    ASSERT_EQ(ksRegisterStringTableLanguage(105, 4, 0x0411, "nihongo"), 1);
    ASSERT_EQ(ksRegisterStringTableLanguage(105, 4, 0x0407, nullptr), 1);
    EXPECT_STREQ(KsNlsStr(4, 105).str(), "nihongo");
    // The one-string registration is the neutral language, beside the others.
    ASSERT_EQ(ksRegisterStringTable(105, 5, "neutral"), 1);
    ASSERT_EQ(ksRegisterStringTableLanguage(105, 5, 0x0411, nullptr), 1);
    EXPECT_STREQ(KsNlsStr(5, 105).str(), "neutral");
    ASSERT_EQ(ksRegisterStringTable(105, 5, nullptr), 1);
    EXPECT_STREQ(KsNlsStr(5, 105).str(), "");
}

TEST_F(StringTableTest, DefaultLoaderCutsToTheBufferAndTreatsEmptyAsMissing) {
    const std::string text(600, 'q');
    ksRegisterStringTable(104, 1, text.c_str());
    // An empty text can be registered, but loading it gives the same result as an id that was
    // never registered.
    ksRegisterStringTable(104, 2, "");
    KsNlsStr cut(1, 104);
    KsNlsStr empty(2, 104);
    EXPECT_EQ(std::string(cut.str()), text.substr(0, kLongestLoadedText));
    EXPECT_STREQ(empty.str(), "");
    EXPECT_EQ(empty.len(), 0);
}

TEST_F(StringTableTest, RegisteringAndLoadingFromManyThreadsIsSafe) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            // Id 1 of this instance is written by one thread alone, so it must read back exactly
            // what it has just registered.
            const auto instance = static_cast<std::uint16_t>(200 + t);
            for (int i = 0; i < kRounds; ++i) {
                const std::string text = "text " + std::to_string(i);
                ksRegisterStringTable(instance, 1, text.c_str());
                // All threads share these entries, but every one of them writes the same text for
                // a given i. Whichever registration comes last, the read below must find that text
                // whole, never missing or half replaced.
                ksRegisterStringTable(300, static_cast<std::uint16_t>(i), text.c_str());
                KsNlsStr s(1, instance);
                if (text != s.str()) {
                    ++mismatches;
                }
                KsNlsStr shared(static_cast<std::uint16_t>(i), 300);
                if (text != shared.str()) {
                    ++mismatches;
                }
            }
        });
    }
    // The threads hold a reference to the counter, so they must all finish before it is read and
    // goes out of scope.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
