// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

#include "alloc_failure.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using Keys = std::vector<int>;

struct Keyed : KsObject {
    explicit Keyed(int key = 0, bool hidden = false) : key(key), hidden(hidden) {}
    int key;
    bool hidden;
};

int keyOf(const void* entry) {
    return (*static_cast<Keyed* const*>(entry))->key;
}

// Sorts by key, ascending; hides the hidden objects from the filtered view.
class AscendingList : public KsSortedList {
  public:
    explicit AscendingList(std::int16_t filtering = 0) : KsSortedList(filtering, 0, 4, 4) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        const int left = static_cast<Keyed*>(a)->key;
        const int right = static_cast<Keyed*>(b)->key;
        return static_cast<std::int16_t>((left > right) - (left < right));
    }
    int sortCompare(const void* a, const void* b) override {
        return (keyOf(a) > keyOf(b)) - (keyOf(a) < keyOf(b));
    }
    std::int16_t isVisible(KsObject* object) override {
        return static_cast<Keyed*>(object)->hidden ? 0 : 1;
    }
};

// A further derived class: sort() must reach the most derived sortCompare.
class DescendingList : public AscendingList {
  public:
    int sortCompare(const void* a, const void* b) override {
        return AscendingList::sortCompare(b, a);
    }
};

// A polymorphic base ahead of KsSortedList, so that the list's subobject does not start
// at the address of the whole object.
struct Tag {
    virtual ~Tag() = default;
    int tag = 0x7A6;
};

// Derives from Tag first and KsSortedList second; its sortCompare reads and counts in
// the derived part, so it only works when called with the right `this`.
class TaggedList : public Tag, public KsSortedList {
  public:
    explicit TaggedList(bool descending) : KsSortedList(0, 0, 4, 4), descending(descending) {}
    std::int16_t compareItems(KsObject*, KsObject*) override { return 0; }
    int sortCompare(const void* a, const void* b) override {
        ++comparisons;
        const int order = (keyOf(a) > keyOf(b)) - (keyOf(a) < keyOf(b));
        return descending ? -order : order;
    }
    bool descending;
    int comparisons = 0;
};

// Derives from Tag first and a KsSortedList second without overriding sortCompare.
class TaggedAscendingList : public Tag, public AscendingList {};

// Holds its list as a virtual base, behind another base, and overrides sortCompare in
// the derived part: the list's vtable reaches the override through an adjustment that
// is only known at run time.
class VirtualBaseList : public Tag, public virtual AscendingList {
  public:
    int sortCompare(const void* a, const void* b) override {
        ++comparisons;
        return AscendingList::sortCompare(b, a);
    }
    int comparisons = 0;
};

// Keeps KsSortedList's own sortCompare, which calls every pair equal.
class DefaultCompareList : public KsSortedList {
  public:
    DefaultCompareList() : KsSortedList(0, 0, 4, 4) {}
    std::int16_t compareItems(KsObject*, KsObject*) override { return 0; }
};

// The entries in stored order.
std::vector<KsObject*> storedEntries(const KsListMgr& list) {
    std::vector<KsObject*> entries;
    for (std::uint16_t i = 0; i < list.count(); ++i) {
        entries.push_back(list.getItem(i));
    }
    return entries;
}

Keys storedKeys(const KsListMgr& list) {
    Keys keys;
    for (KsObject* entry : storedEntries(list)) {
        keys.push_back(static_cast<Keyed*>(entry)->key);
    }
    return keys;
}

// Objects with the given keys, added to `list` in that order. The vector's storage
// moves with it, so the list's addresses stay valid in the caller's copy.
std::vector<Keyed> fill(KsListMgr& list, const Keys& keys) {
    std::vector<Keyed> objects(keys.begin(), keys.end());
    for (Keyed& object : objects) {
        list.add(object);
    }
    return objects;
}

Keys shuffledKeys(int count, unsigned seed) {
    Keys keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back(i % (count / 3 + 1));  // every key about three times
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    return keys;
}

struct SortCase {
    const char* name;
    Keys keys;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class SortTest : public testing::TestWithParam<SortCase> {};

TEST_P(SortTest, OrdersEveryEntryAndKeepsTheSetAndCount) {
    AscendingList list;
    std::vector<Keyed> objects = fill(list, GetParam().keys);
    std::vector<KsObject*> before = storedEntries(list);

    list.sort();

    Keys expected = GetParam().keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedKeys(list), expected);
    std::vector<KsObject*> after = storedEntries(list);
    EXPECT_EQ(after.size(), before.size());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "the same objects, each once";
}

INSTANTIATE_TEST_SUITE_P(Lists, SortTest,
                         testing::Values(SortCase{"Empty", {}}, SortCase{"One", {7}},
                                         SortCase{"TwoReversed", {2, 1}},
                                         SortCase{"AlreadySorted", {1, 2, 3, 4, 5}},
                                         SortCase{"Reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
                                         SortCase{"Duplicates", {3, 1, 3, 2, 1, 3}},
                                         SortCase{"NegativeKeys", {-5, 40000, 0, -70000, 12}},
                                         SortCase{"Shuffled", shuffledKeys(1000, 1)}),
                         [](const testing::TestParamInfo<SortCase>& info) {
                             return info.param.name;
                         });

TEST(KsSortedListSortTest, DispatchesToTheMostDerivedSortCompare) {
    DescendingList list;
    std::vector<Keyed> objects = fill(list, {2, 5, 1, 4, 3});
    list.sort();
    EXPECT_EQ(storedKeys(list), (Keys{5, 4, 3, 2, 1}));
}

TEST(KsSortedListSortTest, ReachesTheOverrideOfAClassWithAnotherBaseFirst) {
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        TaggedList list(descending);
        ASSERT_NE(static_cast<void*>(static_cast<KsSortedList*>(&list)), static_cast<void*>(&list))
            << "the KsSortedList part must not lead the object";
        std::vector<Keyed> objects = fill(list, {2, 5, 1, 4, 3});
        list.sort();
        EXPECT_EQ(storedKeys(list), descending ? (Keys{5, 4, 3, 2, 1}) : (Keys{1, 2, 3, 4, 5}));
        EXPECT_GT(list.comparisons, 0);
        EXPECT_EQ(list.tag, 0x7A6);
    }
}

TEST(KsSortedListSortTest, ReachesAnInheritedSortCompareBehindAnotherBase) {
    TaggedAscendingList list;
    ASSERT_NE(static_cast<void*>(static_cast<KsSortedList*>(&list)), static_cast<void*>(&list));
    std::vector<Keyed> objects = fill(list, {2, 5, 1, 4, 3});
    list.sort();
    EXPECT_EQ(storedKeys(list), (Keys{1, 2, 3, 4, 5}));
}

TEST(KsSortedListSortTest, ReachesTheOverrideOfAClassWithTheListAsVirtualBase) {
    VirtualBaseList list;
    ASSERT_NE(static_cast<void*>(static_cast<KsSortedList*>(&list)), static_cast<void*>(&list));
    std::vector<Keyed> objects = fill(list, {2, 5, 1, 4, 3});
    list.sort();
    EXPECT_EQ(storedKeys(list), (Keys{5, 4, 3, 2, 1}));
    EXPECT_GT(list.comparisons, 0);
    EXPECT_EQ(list.tag, 0x7A6);
}

TEST(KsSortedListSortTest, FilteringListSortsHiddenEntriesToo) {
    AscendingList list(1);
    std::vector<Keyed> objects = {Keyed(3), Keyed(1, true), Keyed(2), Keyed(0, true)};
    for (Keyed& object : objects) {
        list.add(object);
    }
    list.sort();
    ASSERT_EQ(list.count(), 2) << "visible objects";
    EXPECT_EQ(list.getItem(0), &objects[3]);
    EXPECT_EQ(list.getItem(1), &objects[1]);
    EXPECT_EQ(list.getItem(2), &objects[2]);
    EXPECT_EQ(list.getItem(3), &objects[0]);
}

TEST(KsSortedListSortTest, DefaultSortCompareKeepsTheSet) {
    DefaultCompareList list;
    std::vector<Keyed> objects = fill(list, {4, 3, 2, 1});
    list.sort();
    Keys keys = storedKeys(list);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Keys{1, 2, 3, 4}));
}

// Each sort releases its callback: far more sorts than the table has slots all sort.
TEST(KsSortedListSortTest, SortReleasesItsCallbackEveryTime) {
    AscendingList list;
    std::vector<Keyed> objects = fill(list, {3, 1, 2});
    for (int round = 0; round < 2 * ObjectCallBack::kSlotCount; ++round) {
        list.replace(0, objects[round % 3]);
        list.replace(1, objects[(round + 1) % 3]);
        list.replace(2, objects[(round + 2) % 3]);
        list.sort();
        ASSERT_EQ(storedKeys(list), (Keys{1, 2, 3})) << "round " << round;
    }
}

// Sorts ascending, but throws from the comparison that `throwAt` counts to (1: the first)
// while `throwAt` is not 0.
class ThrowingList : public AscendingList {
  public:
    struct CompareFailed {
        int comparison;
    };
    int sortCompare(const void* a, const void* b) override {
        if (throwAt != 0 && ++comparisons == throwAt) {
            throw CompareFailed{comparisons};
        }
        return AscendingList::sortCompare(a, b);
    }
    int throwAt = 0;
    int comparisons = 0;
};

// A sortCompare that throws: the exception reaches the caller as it was thrown, the
// list keeps its entries, and the callback is released every time, so far more such
// sorts than the table has slots leave sort working.
TEST(KsSortedListSortTest, ExceptionFromSortCompareReachesTheCallerAndReleasesTheCallback) {
    ThrowingList list;
    const Keys keys = shuffledKeys(40, 7);
    std::vector<Keyed> objects = fill(list, keys);
    const std::vector<KsObject*> entriesBefore = storedEntries(list);
    std::vector<KsObject*> sortedBefore = entriesBefore;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    constexpr int kThrowingSorts = 2500;
    static_assert(kThrowingSorts > ObjectCallBack::kSlotCount);
    for (int round = 0; round < kThrowingSorts; ++round) {
        list.comparisons = 0;
        list.throwAt = 1 + round % 60;
        try {
            list.sort();
            ADD_FAILURE() << "round " << round << ": sort returned";
            break;
        } catch (const ThrowingList::CompareFailed& failed) {
            ASSERT_EQ(failed.comparison, list.throwAt) << "round " << round;
        }
        std::vector<KsObject*> entries = storedEntries(list);
        std::sort(entries.begin(), entries.end());
        ASSERT_EQ(entries, sortedBefore) << "round " << round << ": the set changed";
    }
    list.throwAt = 0;
    list.sort();
    Keys expected = keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedKeys(list), expected);
}

// Without a callback (its record cannot be allocated) the list is not sorted at all.
TEST(KsSortedListSortTest, ListStaysUnchangedWhenNoCallbackCanBeMade) {
    AscendingList list;
    std::vector<Keyed> objects = fill(list, {3, 1, 2});
    {
        AllocationFailureInjector injector;
        injector.failAll(true);
        list.sort();
        EXPECT_GE(injector.failures(), 1u);
    }
    EXPECT_EQ(storedKeys(list), (Keys{3, 1, 2}));
    list.sort();
    EXPECT_EQ(storedKeys(list), (Keys{1, 2, 3})) << "and the table is still usable";
}

// After WEP the global table is gone; sort then leaves the list as it is.
TEST(KsSortedListSortTest, ListStaysUnchangedAfterTheLibraryExit) {
    EXPECT_EXIT(
        {
            AscendingList list;
            std::vector<Keyed> objects = fill(list, {3, 1, 2});
            WEP(0);
            list.sort();
            std::_Exit(storedKeys(list) == Keys{3, 1, 2} ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Several threads sort lists of their own at once, all through the global table.
TEST(KsSortedListSortTest, ThreadsSortSeparateListsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    constexpr int kObjects = 500;
    std::vector<int> unsortedRounds(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&unsortedRounds, t] {
            for (int round = 0; round < kRounds; ++round) {
                AscendingList list;
                const Keys keys =
                    shuffledKeys(kObjects, static_cast<unsigned>(t * kRounds + round));
                std::vector<Keyed> objects = fill(list, keys);
                list.sort();
                const Keys sorted = storedKeys(list);
                if (sorted.size() != keys.size() || !std::is_sorted(sorted.begin(), sorted.end())) {
                    ++unsortedRounds[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unsortedRounds, std::vector<int>(kThreads, 0));
}

}  // namespace
