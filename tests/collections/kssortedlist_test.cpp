// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "alloc_failure.h"
#include "probe.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::DeletionLog;
using vorad::test::indexedIds;
using vorad::test::Probe;
using vorad::test::ProbeTest;
using vorad::test::storedIds;
using Ids = std::vector<int>;

// A probe with a sort key that may be hidden from the filtered view.
class Item : public Probe {
  public:
    Item(int id, DeletionLog& log, int key, bool hidden = false)
        : Probe(id, log), key(key), hidden(hidden) {}
    int key;
    bool hidden;
};

// Orders items by key and hides the hidden ones. Counts the comparisons and notes any
// that was handed a hidden item.
class KeyList : public KsSortedList {
  public:
    KeyList(std::int16_t filtering, std::int16_t destroyOption, std::uint16_t capacity = 4,
            std::uint16_t growBy = 1)
        : KsSortedList(filtering, destroyOption, capacity, growBy) {}
    explicit KeyList(const KsListMgr& other) : KsSortedList(other) {}
    KeyList(const KeyList& other) = default;
    KeyList& operator=(const KeyList& other) = default;

    // Counts the call and notes a hidden argument before comparing, so a test can check both how
    // often and on what the list called it. The counter also runs during set-up inserts, so a test
    // that measures one insert has to reset it first.
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        ++comparisons;
        if (itemOf(a)->hidden || itemOf(b)->hidden) {
            comparedAHiddenItem = true;
        }
        const int difference = itemOf(a)->key - itemOf(b)->key;
        // Only the sign is returned. Narrowing the raw difference to 16 bits could lose it: keys
        // 65536 apart would come out as equal.
        return static_cast<std::int16_t>(difference < 0 ? -1 : difference > 0 ? 1 : 0);
    }
    std::int16_t isVisible(KsObject* object) override { return itemOf(object)->hidden ? 0 : 1; }

    int comparisons = 0;
    bool comparedAHiddenItem = false;

  private:
    // The cast is unchecked, so a KeyList may hold nothing but Items, and isVisible must not be
    // given null here.
    static Item* itemOf(KsObject* object) { return static_cast<Item*>(object); }
};

class KsSortedListTest : public ProbeTest {
  protected:
    // The fixture's log is passed in by make(), which also registers the item for TearDown.
    // TearDown looks up deletions by id, so ids must be unique within a test.
    Item* item(int id, int key, bool hidden = false) { return make<Item>(id, key, hidden); }

    // The three-object list of the filtered view: ids 1, 2 (hidden), 3 at stored
    // indices 0, 1, 2.
    void fillThree(KsListMgr& list) {
        list.add(*item(1, 10));
        list.add(*item(2, 20, true));
        list.add(*item(3, 30));
    }
};

// --- Sorted insertion ---------------------------------------------------------------

struct InsertCase {
    const char* name;
    std::vector<std::pair<int, bool>> keys;  // inserted in order as ids 1, 2, ...
    // Positions count visible objects only, in both modes. A hidden object gives -1 even though it
    // was stored.
    Ids positions;                           // what each insert returned
    Ids stored;                              // the stored order of ids afterwards
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes.
void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

class SortedInsertTest : public KsSortedListTest,
                         public ::testing::WithParamInterface<InsertCase> {};

TEST_P(SortedInsertTest, PlacesAfterTheVisibleObjectsThatDoNotCompareGreater) {
    const InsertCase& c = GetParam();
    for (std::int16_t filtering : {0, 1}) {
        SCOPED_TRACE(filtering != 0 ? "filtering" : "not filtering");
        // Capacity 0 makes the very first insert grow the list. Destroy option 0 leaves the items
        // to the fixture when the list goes out of scope at the end of each round.
        KeyList list(filtering, 0, 0, 1);
        Ids positions;
        // The second round uses ids 101 and up, because the items of the first round are still
        // registered with the fixture under 1, 2 and so on.
        int id = filtering * 100;
        for (const auto& [key, hidden] : c.keys) {
            positions.push_back(list.insert(*item(++id, key, hidden)));
        }
        EXPECT_EQ(positions, c.positions);
        Ids expected;
        for (int stored : c.stored) {
            expected.push_back(stored + filtering * 100);
        }
        EXPECT_EQ(storedIds(list), expected);
        EXPECT_FALSE(list.comparedAHiddenItem) << "hidden entries are passed over";
    }
}

// In the mixed case, 5 is stored alone, 3 goes before it, 4 lands between them at 1, the second 5
// goes after its equal at 3, and 1 goes first, which gives ids 5, 2, 3, 1, 4. In the case with
// hidden objects, key 3 passes 1, skips the hidden 9 and stops at 5: it is stored at index 2 but
// returns 1, its visible position.
const InsertCase kInsertCases[] = {
    {"into an empty list", {{5, false}}, {0}, {1}},
    {"equal keys keep their insertion order",
     {{5, false}, {5, false}, {5, false}},
     {0, 1, 2},
     {1, 2, 3}},
    {"ascending keys append", {{3, false}, {5, false}, {9, false}}, {0, 1, 2}, {1, 2, 3}},
    {"a smaller key goes first", {{5, false}, {3, false}}, {0, 0}, {2, 1}},
    {"mixed keys",
     {{5, false}, {3, false}, {4, false}, {5, false}, {1, false}},
     {0, 0, 1, 3, 0},
     {5, 2, 3, 1, 4}},
    {"hidden objects go to the end and are passed over",
     {{1, false}, {9, true}, {5, false}, {3, false}, {0, true}},
     {0, -1, 1, 1, -1},
     {1, 2, 4, 3, 5}},
    {"a hidden object into an empty list", {{9, true}, {4, false}}, {-1, 0}, {1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, SortedInsertTest, ::testing::ValuesIn(kInsertCases));

TEST_F(KsSortedListTest, InsertComparesOnceForEachVisibleObjectPassed) {
    KeyList list(0, 0);
    list.insert(*item(1, 1));
    list.insert(*item(2, 9, true));
    list.insert(*item(3, 3));
    list.comparisons = 0;
    list.insert(*item(4, 2));  // passes 1, skips the hidden one, stops at 3
    EXPECT_EQ(list.comparisons, 2);
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 4, 3}));
}

TEST_F(KsSortedListTest, InsertOnAFullListWhoseGrowthFailsStoresNothing) {
    Item* a = item(1, 1);
    Item* b = item(2, 2);
    Item* shown = item(3, 0);
    Item* hidden = item(4, 0, true);
    AllocationFailureInjector injector;
    // This list owns what it stores, so it deletes items 1, 2 and 3 when it goes out of scope. The
    // hidden item never gets in and is left to TearDown.
    KeyList list(1, 1, 2, 1);
    list.insert(*a);
    list.insert(*b);
    const std::size_t live = injector.liveBlocks();
    injector.failAll(true);
    EXPECT_EQ(list.insert(*shown), -1);
    EXPECT_EQ(list.insert(*hidden), -1);
    // One failed allocation per insert: a hidden object needs a slot as much as a visible one
    // does.
    EXPECT_EQ(injector.failures(), 2u);
    injector.failAll(false);
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(injector.liveBlocks(), live);
    EXPECT_EQ(list.insert(*shown), 0) << "the list still works";
    EXPECT_EQ(storedIds(list), (Ids{3, 1, 2}));
}

// --- The filtered view --------------------------------------------------------------

TEST_F(KsSortedListTest, FilteringCountsIndexesAndDestroysByVisiblePosition) {
    KeyList list(1, 0);
    fillThree(list);
    KsObject* third = list.getItem(2);

    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.getRealIndex(0), 0);
    // Visible position 1 skips the hidden object at stored index 1 and so maps to 2. Position 2
    // has no match, since only two objects are visible.
    EXPECT_EQ(list.getRealIndex(1), 2);
    EXPECT_EQ(list.getRealIndex(2), -1);
    EXPECT_EQ(list[1], third);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_EQ(indexedIds(list), (Ids{1, 3}));

    // destroy deletes the object even though the list's destroy option is 0. The log entry then
    // keeps TearDown from deleting it a second time.
    list.destroy(1);
    EXPECT_EQ(log_, (Ids{3})) << "the object at stored index 2 is deleted";
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));

    // Stored index 1 still holds the hidden object, so this call would delete it if the argument
    // were taken as a stored index.
    list.destroy(1);
    EXPECT_EQ(log_, (Ids{3})) << "no visible object at position 1 any more";
}

TEST_F(KsSortedListTest, WithoutFilteringTheSameListShowsEveryEntry) {
    KeyList list(0, 0);
    fillThree(list);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list[1], list.getItem(1));
    EXPECT_EQ(list.getRealIndex(1), 2) << "getRealIndex counts visible objects in any mode";
    EXPECT_EQ(indexedIds(list), (Ids{1, 2, 3}));
    // Here the position is the stored index, so the hidden object goes, although getRealIndex(1)
    // has just answered 2.
    list.destroy(1);
    EXPECT_EQ(log_, (Ids{2}));
    EXPECT_EQ(storedIds(list), (Ids{1, 3}));
}

TEST_F(KsSortedListTest, StoredIndexOperationsIgnoreTheFilter) {
    KeyList list(1, 0);
    fillThree(list);
    Item* spare = item(4, 0);
    KsObject* hidden = list.getItem(1);
    EXPECT_EQ(list.find(*hidden), 1);
    EXPECT_EQ(list.hasMember(*hidden), 1);
    // Index 2 is out of range as a visible position, so success shows that replace takes stored
    // indices. The replaced object is not deleted, as the log check below confirms.
    EXPECT_EQ(list.replace(2, *spare), 1);
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 4}));
    list.detach(1);
    EXPECT_EQ(storedIds(list), (Ids{1, 4}));
    EXPECT_TRUE(log_.empty());
}

struct RemoveCase {
    std::int16_t filtering;
    std::int16_t destroyOption;
    Ids deleted;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << "filtering " << c.filtering << ", destroy option " << c.destroyOption;
}

class FilteredRemoveTest : public KsSortedListTest,
                           public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(FilteredRemoveTest, RemoveitemRemovesTheEntryFindFound) {
    KeyList list(GetParam().filtering, GetParam().destroyOption);
    list.add(*item(1, 1, true));
    list.add(*item(2, 2, true));
    list.add(*item(3, 3));
    Item* target = item(4, 4);
    list.add(*target);
    list.add(*item(5, 5));

    // The target is stored at index 3 but is visible position 1, behind two hidden objects and one
    // visible one. Taking the index from find as a visible position would miss it in filtering
    // mode, where the positions end at 2.
    EXPECT_EQ(list.removeitem(*target), 1);
    EXPECT_EQ(log_, GetParam().deleted);
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 3, 5}));
    list.setDestroyOption(0);
}

TEST_P(FilteredRemoveTest, RemoveitemOfAnObjectNotInTheListChangesNothing) {
    KeyList list(GetParam().filtering, GetParam().destroyOption);
    list.add(*item(1, 1, true));
    list.add(*item(2, 2));
    Item* stranger = item(3, 3);
    Item* hiddenStranger = item(4, 4, true);
    EXPECT_EQ(list.removeitem(*stranger), 0);
    EXPECT_EQ(list.removeitem(*hiddenStranger), 0);
    EXPECT_TRUE(log_.empty()) << "nothing deleted";
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
    list.setDestroyOption(0);
}

INSTANTIATE_TEST_SUITE_P(BothModesAndOptions, FilteredRemoveTest,
                         ::testing::Values(RemoveCase{1, 1, {4}}, RemoveCase{1, 0, {}},
                                           RemoveCase{0, 1, {4}}, RemoveCase{0, 0, {}}));

TEST_F(KsSortedListTest, InheritedInsertBoundsTheIndexByTheVisibleCount) {
    struct Case {
        std::uint16_t index;
        Ids stored;
    };
    // The visible count is 2 while three objects are stored. Indices 0 and 1 are used as stored
    // indices, so index 1 puts the object before the hidden one. Index 2 reaches the visible count
    // and appends, giving 1, 2, 3, 4 and not 1, 2, 4, 3.
    const Case cases[] = {{0, {4, 1, 2, 3}}, {1, {1, 4, 2, 3}}, {2, {1, 2, 3, 4}}};
    KsListMgr three(0, 3, 1);
    fillThree(three);
    Item* extra = item(4, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        KeyList list(1, 0);
        list += three;
        // Calling through the base type makes overload lookup start in KsListMgr, which selects
        // the insert that takes an index.
        KsListMgr& plain = list;
        plain.insert(*extra, c.index);
        EXPECT_EQ(storedIds(list), c.stored);
    }
}

TEST_F(KsSortedListTest, AppendingAFilteringListTakesOnlyItsVisibleObjects) {
    KeyList filtering(1, 0);
    fillThree(filtering);
    KsListMgr plain(0, 0, 1);
    plain += filtering;
    EXPECT_EQ(storedIds(plain), (Ids{1, 3}));

    KeyList unfiltered(0, 0);
    unfiltered += plain;
    // The temporary copy is not filtering, so all three objects are appended, whereas appending
    // the filtering list itself above gave only two.
    unfiltered += KeyList(filtering);
    EXPECT_EQ(storedIds(unfiltered), (Ids{1, 3, 1, 2, 3}));
}

// The filter hides objects from the indexed view only: an owning filtering list
// deletes its hidden objects too when it is emptied, assigned to or destroyed.
TEST_F(KsSortedListTest, AnOwningFilteringListDeletesItsHiddenObjectsToo) {
    struct Case {
        const char* path;
        // The pointer is passed by reference so that the destructor path can set it to null, which
        // turns the final delete in the loop into a no-op.
        void (*run)(KeyList*& list);
    };
    const Case cases[] = {
        {"empty", [](KeyList*& l) { l->empty(); }},
        {"operator=", [](KeyList*& l) { *l = KeyList(0, 0); }},
        {"destructor",
         [](KeyList*& l) {
             delete l;
             l = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log_.clear();
        auto* list = new KeyList(1, 1);
        ASSERT_NE(list, nullptr);
        // These items are created directly and not through item(). The list owns them, and the log
        // is cleared for each case, so TearDown would take registered ones for undeleted and
        // delete them again.
        list->add(*new Item(1, log_, 10));
        list->add(*new Item(2, log_, 20, true));
        list->add(*new Item(3, log_, 30));
        c.run(list);
        EXPECT_EQ(log_, (Ids{1, 2, 3}));
        delete list;
    }
}

// The sorted insertion grows a full list through the virtual grow().
TEST_F(KsSortedListTest, InsertGrowsThroughTheVirtualGrow) {
    struct NoGrowth : KeyList {
        NoGrowth() : KeyList(0, 0, 1, 1) {}
        std::int16_t grow(std::uint16_t entries) override {
            ++grows;
            return refuse ? 0 : KeyList::grow(entries);
        }
        int grows = 0;
        bool refuse = true;
    };
    NoGrowth list;
    EXPECT_EQ(list.insert(*item(1, 5)), 0);
    EXPECT_EQ(list.grows, 0) << "room for one";
    EXPECT_EQ(list.insert(*item(2, 1)), -1);
    // A hidden object returns -1 even when it is stored, so the result alone proves nothing here.
    // The grow count and the stored ids show that it was refused.
    EXPECT_EQ(list.insert(*item(3, 9, true)), -1);
    EXPECT_EQ(list.grows, 2);
    EXPECT_EQ(storedIds(list), (Ids{1}));
    list.refuse = false;
    EXPECT_EQ(list.insert(*item(4, 1)), 0);
    EXPECT_EQ(storedIds(list), (Ids{4, 1}));
}

// --- Copies -------------------------------------------------------------------------

TEST_F(KsSortedListTest, CopiesAreNeverFilteringAndKeepTheStoredOrder) {
    KeyList filtering(1, 1);
    filtering.add(*item(1, 30));
    filtering.add(*item(2, 20, true));
    filtering.add(*item(3, 10));
    KsListMgr& asPlain = filtering;

    // The base reference selects the constructor from KsListMgr, while the next line uses the copy
    // constructor. Both must give the same result.
    KeyList fromList(asPlain);
    KeyList fromSorted(filtering);
    for (KeyList* copy : {&fromList, &fromSorted}) {
        EXPECT_EQ(copy->count(), 3) << "not in filtering mode";
        EXPECT_EQ(storedIds(*copy), (Ids{1, 2, 3})) << "not re-sorted";
        EXPECT_EQ(copy->queryDestroyOption(), 1);
        // The copies took over destroy option 1, so three lists would each delete the same
        // objects. Clearing it on both copies leaves the original as the only owner.
        copy->setDestroyOption(0);
    }
}

TEST_F(KsSortedListTest, AssignmentKeepsTheTargetsOwnMode) {
    KeyList source(0, 0);
    fillThree(source);
    KeyList target(1, 0);
    target = source;
    EXPECT_EQ(storedIds(target), (Ids{1, 2, 3}));
    EXPECT_EQ(target.count(), 2) << "still filtering";

    KeyList unfiltered(0, 0);
    // Assignment takes the stored entries and not the filtered view: the hidden object comes
    // along, unlike with operator+=.
    unfiltered = target;
    EXPECT_EQ(unfiltered.count(), 3);
}

// --- Defaults -----------------------------------------------------------------------

TEST_F(KsSortedListTest, WithoutOverridesEveryObjectIsVisibleAndEveryPairEqual) {
    struct OnlyOrder : KsSortedList {
        OnlyOrder() : KsSortedList(1, 0, 2, 1) {}
        std::int16_t compareItems(KsObject*, KsObject*) override { return 0; }
    };
    OnlyOrder list;
    // These probes live on the stack, so the list must keep destroy option 0.
    Probe a(1, log_);
    Probe b(2, log_);
    EXPECT_EQ(list.isVisible(&a), 1);
    EXPECT_EQ(list.isVisible(nullptr), 1);
    KsObject* first = &a;
    KsObject* second = &b;
    // sortCompare receives the addresses of list entries, as a qsort comparison does, hence the
    // pointers to pointers.
    EXPECT_EQ(list.sortCompare(&first, &second), 0);
    EXPECT_EQ(list.insert(a), 0);
    EXPECT_EQ(list.insert(b), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.getRealIndex(1), 1);
}

}  // namespace
