// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "probe.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::Probe;
using vorad::test::ProbeTest;
using vorad::test::storedIds;
using Ids = std::vector<int>;

// The lists store the addresses of the probes, not copies. A probe can therefore sit in several
// lists, and the destroy options decide which of them deletes it.
class KsListMgrTest : public ProbeTest {
  protected:
    // A list holding the given probes in order.
    static void fill(KsListMgr& list, const std::vector<Probe*>& probes) {
        for (Probe* p : probes) {
            // add reports no failure, so a list that cannot grow ends up with fewer probes than
            // were passed. Tests that expect this compare the stored ids afterwards.
            list.add(*p);
        }
    }
};

// --- Who deletes what -----------------------------------------------------------

struct OwnershipCase {
    const char* path;
    // 1 makes the list own its objects and delete them; 0 makes it only borrow them.
    std::int16_t destroyOption;
    // Runs the path on a heap list holding probes 1, 2, 3 (`spare` is probe 4, not in
    // the list); it may delete the list and set it to null.
    std::function<void(KsListMgr*& list, Probe& spare)> run;
    Ids deleted;  // in order of deletion
    Ids left;     // what the list holds afterwards, when it still exists
};

// GoogleTest finds this function through the type of its argument and shows the text for a failing
// row. Without it the struct would be printed as raw bytes.
void PrintTo(const OwnershipCase& c, std::ostream* os) {
    *os << c.path << " with destroy option " << c.destroyOption;
}

// The fixture already derives from a test class, so only the parameter interface is added here,
// not a second test base.
class ListOwnershipTest : public KsListMgrTest,
                          public ::testing::WithParamInterface<OwnershipCase> {};

TEST_P(ListOwnershipTest, DeletesExactlyWhatTheDestroyOptionSays) {
    const OwnershipCase& c = GetParam();
    // The capacity is exactly the three probes, so filling the list needs no growth. The list
    // lives on the heap because the destructor rows have to end its life inside the run step.
    KsListMgr* list = new KsListMgr(c.destroyOption, 3, 1);
    ASSERT_NE(list, nullptr);
    fill(*list, makeProbes(3));
    Probe* spare = make(4);

    c.run(list, *spare);

    EXPECT_EQ(log_, c.deleted);
    // Null means that the row deleted the list. Then the log is all there is to check, and a
    // second delete must not happen.
    if (list != nullptr) {
        EXPECT_EQ(storedIds(*list), c.left);
        list->setDestroyOption(0);  // the fixture deletes what is left
        delete list;
    }
}

// Assigns a borrowing list that holds the spare.
void assignListOf(KsListMgr*& list, Probe& spare) {
    // The source borrows, so its end leaves the spare alive, and the target takes over option 0
    // along with the entry. The target's old objects go by its old option: with 1 probes 1, 2 and
    // 3 are deleted, with 0 none are.
    KsListMgr source(0, 1, 1);
    source.add(spare);
    *list = source;
}

// destroy deletes its object under both options, while removeitem does so only when the list owns.
// replace and detach never delete: the object that leaves the list stays alive for the caller.
// Index 3 is one past the last of three entries, so destroy(3) has no effect.
const OwnershipCase kOwnershipCases[] = {
    {"empty", 1, [](KsListMgr*& l, Probe&) { l->empty(); }, {1, 2, 3}, {}},
    {"empty", 0, [](KsListMgr*& l, Probe&) { l->empty(); }, {}, {}},
    {"destructor",
     1,
     [](KsListMgr*& l, Probe&) {
         delete l;
         l = nullptr;
     },
     {1, 2, 3},
     {}},
    {"destructor",
     0,
     [](KsListMgr*& l, Probe&) {
         delete l;
         l = nullptr;
     },
     {},
     {}},
    {"operator=", 1, assignListOf, {1, 2, 3}, {4}},
    {"operator=", 0, assignListOf, {}, {4}},
    {"removeitem", 1, [](KsListMgr*& l, Probe&) { l->removeitem(*l->getItem(1)); }, {2}, {1, 3}},
    {"removeitem", 0, [](KsListMgr*& l, Probe&) { l->removeitem(*l->getItem(1)); }, {}, {1, 3}},
    {"removeitem of a stranger",
     1,
     [](KsListMgr*& l, Probe& s) { l->removeitem(s); },
     {},
     {1, 2, 3}},
    {"destroy", 1, [](KsListMgr*& l, Probe&) { l->destroy(1); }, {2}, {1, 3}},
    {"destroy", 0, [](KsListMgr*& l, Probe&) { l->destroy(1); }, {2}, {1, 3}},
    {"destroy past the end", 1, [](KsListMgr*& l, Probe&) { l->destroy(3); }, {}, {1, 2, 3}},
    {"replace", 1, [](KsListMgr*& l, Probe& s) { l->replace(0, s); }, {}, {4, 2, 3}},
    {"replace", 0, [](KsListMgr*& l, Probe& s) { l->replace(0, s); }, {}, {4, 2, 3}},
    {"detach", 1, [](KsListMgr*& l, Probe&) { l->detach(0); }, {}, {2, 3}},
    {"detach", 0, [](KsListMgr*& l, Probe&) { l->detach(0); }, {}, {2, 3}},
};

// A parameterized test runs only through such an instantiation, here once for each row of the
// table.
INSTANTIATE_TEST_SUITE_P(EveryPath, ListOwnershipTest, ::testing::ValuesIn(kOwnershipCases));

// --- Destroy option ---------------------------------------------------------------

TEST_F(KsListMgrTest, DestroyOptionIsOnlyEverZeroOrOne) {
    struct Case {
        std::int16_t atConstruction;
        std::int16_t set;
        std::int16_t expected;
    };
    // The constructor turns everything but 1 into 0, so 7 starts as 0. The setter ignores values
    // other than 0 and 1 and keeps what was there: {1, 2, 1} stays owning, and {2, 2, 0} stays
    // borrowing.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {-1, -1, 0}, {1, 2, 1},
        {0, 2, 0}, {1, 0, 0}, {0, 1, 1}, {7, 1, 1},   {1, -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atConstruction) + " then " + std::to_string(c.set));
        KsListMgr list(c.atConstruction, 1, 1);
        EXPECT_EQ(list.queryDestroyOption(), c.atConstruction == 1 ? 1 : 0);
        list.setDestroyOption(c.set);
        EXPECT_EQ(list.queryDestroyOption(), c.expected);
    }
}

TEST_F(KsListMgrTest, ConstructionWithAnUnknownOptionBorrows) {
    // Option 5 is stored as 0. The list is on the heap so that the log can be read after its
    // destructor has run.
    auto* list = new KsListMgr(5, 2, 1);
    ASSERT_NE(list, nullptr);
    fill(*list, makeProbes(2));
    delete list;
    EXPECT_TRUE(log_.empty());
}

// --- Growth --------------------------------------------------------------------------

TEST_F(KsListMgrTest, CapacityZeroFirstAddGrowsByTheIncrement) {
    // The injector has to exist before the list, or an allocation made by the constructor would go
    // unseen.
    AllocationFailureInjector injector;
    KsListMgr list(0, 0, 1);
    EXPECT_EQ(injector.allocations(), 0u);
    // These probes live on the stack, so only a list with option 0 may hold them: an owning list
    // would call delete on them.
    Probe a(1, log_);
    Probe b(2, log_);
    list.add(a);
    EXPECT_EQ(injector.allocations(), 1u);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.getItem(0), &a);
    list.add(b);
    EXPECT_EQ(injector.allocations(), 2u) << "an increment of 1 reallocates on every add";
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
    EXPECT_EQ(injector.liveBlocks(), 1u) << "the old array was released";
}

TEST_F(KsListMgrTest, GrowsByTheFixedIncrementNotInProportion) {
    AllocationFailureInjector injector;
    KsListMgr list(0, 2, 3);
    Probe p(1, log_);
    // Capacities 2, 5, 8, 11: one allocation at construction and one per growth.
    const std::size_t expectedAfterAdd[] = {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Add 3 finds both places taken and grows from 2 to 5, add 6 grows to 8 and add 9 to 11. The
    // allocation count therefore steps at those three adds and stays at 4 up to add 11.
    for (std::size_t i = 0; i < std::size(expectedAfterAdd); ++i) {
        // add does not look for duplicates, so a single probe is enough to fill eleven entries.
        list.add(p);
        EXPECT_EQ(injector.allocations(), expectedAfterAdd[i]) << "after add " << i + 1;
    }
    EXPECT_EQ(list.count(), 11);
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST_F(KsListMgrTest, GrowRaisesTheCapacityByExactlyNAndKeepsTheEntries) {
    AllocationFailureInjector injector;
    KsListMgr list(0, 2, 1);
    std::vector<Probe*> probes = makeProbes(6);
    fill(list, {probes[0], probes[1]});
    // The capacity goes from 2 to 5 while two entries are in use. Probes 3, 4 and 5 then fit
    // without an allocation, and probe 6 needs one.
    EXPECT_EQ(list.grow(3), 1);
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
    // Read only now, so that the comparisons below count nothing but what the later adds allocate.
    const std::size_t afterGrow = injector.allocations();
    fill(list, {probes[2], probes[3], probes[4]});
    EXPECT_EQ(injector.allocations(), afterGrow) << "three entries of room were added";
    list.add(*probes[5]);
    EXPECT_EQ(injector.allocations(), afterGrow + 1) << "but not four";
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 3, 4, 5, 6}));
}

TEST_F(KsListMgrTest, EmptyKeepsTheArray) {
    std::vector<Probe*> refill = makeProbes(3, 10);
    AllocationFailureInjector injector;
    KsListMgr list(1, 3, 1);
    fill(list, makeProbes(3));
    const std::size_t before = injector.allocations();
    list.empty();
    EXPECT_EQ(log_, (Ids{1, 2, 3}));
    EXPECT_EQ(list.count(), 0);
    // Index 0 reads as null although the array is still there: the number of stored entries bounds
    // a read, not the room.
    EXPECT_EQ(list[0], nullptr);
    fill(list, refill);
    EXPECT_EQ(injector.allocations(), before) << "refilling up to the capacity reallocates nothing";
    EXPECT_EQ(storedIds(list), (Ids{10, 11, 12}));
}

// Every operation that stores into a full list whose growth is refused leaves the list
// as it was and leaks nothing.
TEST_F(KsListMgrTest, RefusedGrowthLeavesEveryListUnchanged) {
    struct Case {
        const char* name;
        // `other` is a list that holds only `p`.
        std::function<void(KsListMgr& l, Probe& p, const KsListMgr& other)> run;
    };
    const Case cases[] = {
        {"add", [](KsListMgr& l, Probe& p, const KsListMgr&) { l.add(p); }},
        {"addUnique", [](KsListMgr& l, Probe& p, const KsListMgr&) { l.addUnique(p); }},
        {"insert in the middle", [](KsListMgr& l, Probe& p, const KsListMgr&) { l.insert(p, 1); }},
        {"insert at the end", [](KsListMgr& l, Probe& p, const KsListMgr&) { l.insert(p, 2); }},
        {"prepend", [](KsListMgr& l, Probe& p, const KsListMgr&) { l.prepend(p); }},
        {"operator+=", [](KsListMgr& l, Probe&, const KsListMgr& other) { l += other; }},
        {"grow", [](KsListMgr& l, Probe&, const KsListMgr&) { EXPECT_EQ(l.grow(1), 0); }},
    };
    std::vector<Probe*> probes = makeProbes(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllocationFailureInjector injector;
        // Both places are taken, so each of the operations has to grow before it can store
        // anything.
        KsListMgr list(0, 2, 1);
        fill(list, {probes[0], probes[1]});
        KsListMgr other(0, 1, 1);
        other.add(*probes[2]);
        // Both arrays exist at this point. A refused operation may neither lose one of them nor
        // leave a new block behind.
        const std::size_t live = injector.liveBlocks();
        injector.failAll(true);
        c.run(list, *probes[2], other);
        // Without this check a row would also pass if its operation never tried to grow.
        EXPECT_GE(injector.failures(), 1u) << "growth was attempted";
        injector.failAll(false);
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(storedIds(list), (Ids{1, 2}));
        // Index 2 is where an appended probe would have gone. It must not be readable after the
        // refusal.
        EXPECT_EQ(list[2], nullptr);
        EXPECT_EQ(injector.liveBlocks(), live);
        list.add(*probes[2]);
        EXPECT_EQ(storedIds(list), (Ids{1, 2, 3})) << "the list still works";
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(KsListMgrTest, AppendSkipsWhatCannotBeStoredAndGoesOn) {
    AllocationFailureInjector injector;
    KsListMgr list(0, 1, 1);
    KsListMgr other(0, 3, 1);
    std::vector<Probe*> probes = makeProbes(4);
    list.add(*probes[0]);
    fill(other, {probes[1], probes[2], probes[3]});
    // The list is full and grows by one, so every appended entry needs its own allocation. Only
    // the first is refused: probe 2 is lost, while 3 and 4 still follow probe 1.
    injector.failNth(1);
    list += other;
    EXPECT_EQ(storedIds(list), (Ids{1, 3, 4}));
    EXPECT_EQ(injector.failures(), 1u);
}

TEST_F(KsListMgrTest, GrowthIncrementZeroOnAFullListStoresNothing) {
    Probe a(1, log_);
    Probe b(2, log_);
    // With an increment of 0 the list keeps its single place for good, whatever memory is
    // available.
    KsListMgr list(0, 1, 0);
    list.add(a);
    list.add(b);
    // insert and prepend have to find out that there is no room before they move entry 0 up, since
    // the move alone would write past the array.
    list.insert(b, 0);
    list.prepend(b);
    EXPECT_EQ(storedIds(list), (Ids{1}));

    KsListMgr none(0, 0, 0);
    none.add(a);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none[0], nullptr);
}

// A grow() override that reports success without adding room must not make the list
// write past its array.
TEST_F(KsListMgrTest, GrowThatAddsNoRoomStoresNothing) {
    struct LyingGrow : KsListMgr {
        LyingGrow() : KsListMgr(0, 1, 1) {}
        std::int16_t grow(std::uint16_t) override { return 1; }
    };
    Probe a(1, log_);
    Probe b(2, log_);
    LyingGrow list;
    list.add(a);
    list.add(b);
    // The insert must compare the count with the real capacity after grow returns. Trusting the 1
    // would shift entry 0 into a second place that does not exist.
    list.insert(b, 0);
    EXPECT_EQ(storedIds(list), (Ids{1}));
}

TEST_F(KsListMgrTest, NoListPassesTheEntryLimit) {
    AllocationFailureInjector injector;
    Probe p(1, log_);
    Probe q(2, log_);
    // One place below the limit: grow(2) would pass it and is refused as a whole, not cut down to
    // 1, while grow(1) reaches it exactly.
    KsListMgr list(0, KsListMgr::kMaxEntries - 1, 1);
    EXPECT_EQ(list.grow(2), 0) << "the capacity would pass the limit";
    EXPECT_EQ(list.grow(1), 1);
    for (std::uint16_t i = 0; i < KsListMgr::kMaxEntries; ++i) {
        list.add(p);
    }
    ASSERT_EQ(list.count(), KsListMgr::kMaxEntries);
    list.add(q);
    list.insert(q, 0);
    list.prepend(q);
    EXPECT_EQ(list.grow(1), 0);
    EXPECT_EQ(list.count(), KsListMgr::kMaxEntries);
    // Every stored entry is p, so a q that slipped in through add, insert or prepend would be
    // found here.
    EXPECT_EQ(list.find(q), -1);
    // The last entry is the one that a shift in a full list would push out or overwrite.
    EXPECT_EQ(list.getItem(KsListMgr::kMaxEntries - 1), &p);
    EXPECT_EQ(injector.liveBlocks(), 1u);
}

TEST_F(KsListMgrTest, ConstructionPastTheEntryLimitGivesAnEmptyWorkingList) {
    Probe p(1, log_);
    // This is one more than a list may hold. A constructor has no result to report that with, so
    // the test looks at what the list can do afterwards.
    KsListMgr list(0, KsListMgr::kMaxEntries + 1, 4);
    EXPECT_EQ(list.count(), 0);
    for (int i = 0; i < 10; ++i) {
        list.add(p);
    }
    EXPECT_EQ(list.count(), 10);
}

// --- Allocation failure of the array itself ----------------------------------------

TEST_F(KsListMgrTest, ConstructorAllocationFailureGivesAnEmptyListWithoutArray) {
    AllocationFailureInjector injector;
    // The next allocation is the array of four that the constructor asks for.
    injector.failNth(1);
    KsListMgr list(1, 4, 2);
    EXPECT_EQ(injector.failures(), 1u);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list.getItem(0), nullptr);
    EXPECT_EQ(injector.liveBlocks(), 0u);
    Probe* p = make(1);
    // The list must not keep the requested 4 as its capacity. With no array behind it, this add
    // would otherwise skip the growth and write through a null pointer.
    list.add(*p);
    EXPECT_EQ(storedIds(list), (Ids{1})) << "the first add grows from capacity 0";
}

TEST_F(KsListMgrTest, AssignmentAllocationFailureLeavesTheTargetEmpty) {
    std::vector<Probe*> probes = makeProbes(3);
    AllocationFailureInjector injector;
    KsListMgr target(1, 2, 1);
    fill(target, {probes[0], probes[1]});
    KsListMgr source(0, 4, 1);
    source.add(*probes[2]);
    const std::size_t live = injector.liveBlocks();

    // Set once both lists have their arrays, so that the refused allocation is the one for the
    // target's new array.
    injector.failNth(1);
    target = source;

    EXPECT_EQ(log_, (Ids{1, 2})) << "the owning target emptied its objects first";
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(target[0], nullptr);
    EXPECT_EQ(target.queryDestroyOption(), 0) << "the source's option is taken";
    EXPECT_EQ(storedIds(source), (Ids{3}));
    EXPECT_EQ(injector.liveBlocks(), live - 1) << "the old array was released";
    // The target now borrows, having taken option 0 from the source, so probe 3 can be in both
    // lists without being deleted twice.
    target.add(*probes[2]);
    EXPECT_EQ(storedIds(target), (Ids{3}));
}

TEST_F(KsListMgrTest, CopyAllocationFailureGivesAnEmptyCopy) {
    std::vector<Probe*> probes = makeProbes(2);
    AllocationFailureInjector injector;
    KsListMgr source(1, 2, 1);
    fill(source, probes);
    injector.failNth(1);
    {
        // The copy owns by its option but has no entries, so at the end of this block it must
        // leave the source's two probes alone.
        KsListMgr copy(source);
        EXPECT_EQ(copy.count(), 0);
        EXPECT_EQ(copy.queryDestroyOption(), 1);
    }
    EXPECT_TRUE(log_.empty()) << "the empty copy deleted nothing";
    source.setDestroyOption(0);
}

// --- Reading, finding, inserting, removing -----------------------------------------

TEST_F(KsListMgrTest, ReadsAtOrPastTheEndGiveNull) {
    KsListMgr list(0, 4, 1);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list.getItem(0), nullptr);
    Probe p(1, log_);
    list.add(p);
    EXPECT_EQ(list[0], &p);
    EXPECT_EQ(list.getItem(0), &p);
    // Index 1 is the first unused place, 3 the last place of the array and 0xFFFF the largest
    // index there is. Having room at an index does not make it readable.
    for (std::uint16_t index : {std::uint16_t{1}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
        EXPECT_EQ(list[index], nullptr) << index;
        EXPECT_EQ(list.getItem(index), nullptr) << index;
    }
}

TEST_F(KsListMgrTest, FindGivesTheLowestIndexAndRemoveitemRemovesOnlyThatEntry) {
    Probe a(1, log_);
    Probe b(2, log_);
    Probe stranger(3, log_);
    KsListMgr list(0, 4, 1);
    // Probe b is at entries 0 and 2. Removing b takes out entry 0 only, which leaves a and then b,
    // ids 1 and 2.
    fill(list, {&b, &a, &b});
    EXPECT_EQ(list.find(b), 0);
    EXPECT_EQ(list.find(a), 1);
    EXPECT_EQ(list.find(stranger), -1);
    EXPECT_EQ(list.hasMember(a), 1);
    EXPECT_EQ(list.hasMember(stranger), 0);
    EXPECT_EQ(list.removeitem(b), 1);
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
    EXPECT_EQ(list.removeitem(stranger), 0);
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
}

TEST_F(KsListMgrTest, AddUniqueAppendsOnlyWhatIsNotStored) {
    Probe a(1, log_);
    Probe b(2, log_);
    KsListMgr list(0, 4, 1);
    list.addUnique(a);
    // Probe a is found at entry 0, so this call stores nothing, and neither does the last one.
    list.addUnique(a);
    list.addUnique(b);
    list.addUnique(a);
    EXPECT_EQ(storedIds(list), (Ids{1, 2}));
}

// Insert moves the entries from the index up (or appends at and past the end);
// detach moves the later entries down (and does nothing past the end).
TEST_F(KsListMgrTest, InsertAndDetachMoveTheFollowingEntries) {
    struct Case {
        bool insert;  // else detach
        std::uint16_t index;
        Ids expected;
    };
    const Case cases[] = {
        {true, 0, {4, 1, 2, 3}}, {true, 1, {1, 4, 2, 3}},    {true, 2, {1, 2, 4, 3}},
        {true, 3, {1, 2, 3, 4}}, {true, 7, {1, 2, 3, 4}},    {true, 0xFFFF, {1, 2, 3, 4}},
        {false, 0, {2, 3}},      {false, 1, {1, 3}},         {false, 2, {1, 2}},
        {false, 3, {1, 2, 3}},   {false, 0xFFFF, {1, 2, 3}},
    };
    std::vector<Probe*> probes = makeProbes(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.insert ? "insert at " : "detach at ") + std::to_string(c.index));
        // The list owns its entries so that a wrong delete in insert or detach would show in the
        // log.
        KsListMgr list(1, 3, 1);  // full: every insert grows
        fill(list, {probes[0], probes[1], probes[2]});
        if (c.insert) {
            list.insert(*probes[3], c.index);
        } else {
            list.detach(c.index);
        }
        EXPECT_EQ(storedIds(list), c.expected);
        // The place just past the last entry must read as null, also after detach has moved the
        // later entries down.
        EXPECT_EQ(list[list.count()], nullptr);
        // All cases share the same probes. An owning list would delete them here, and the next
        // case would store dangling pointers.
        list.setDestroyOption(0);
    }
    EXPECT_TRUE(log_.empty()) << "neither deletes";
}

TEST_F(KsListMgrTest, PrependStoresAtEntryZero) {
    Probe a(1, log_);
    Probe b(2, log_);
    // Starting from capacity 0 with an increment of 1, both prepends have to grow, so the second
    // one grows and shifts in a single call.
    KsListMgr list(0, 0, 1);
    list.prepend(a);
    EXPECT_EQ(storedIds(list), (Ids{1}));
    list.prepend(b);
    EXPECT_EQ(storedIds(list), (Ids{2, 1}));
}

TEST_F(KsListMgrTest, ReplaceOutOfRangeChangesNothing) {
    Probe a(1, log_);
    Probe b(2, log_);
    KsListMgr list(1, 2, 1);
    list.add(a);
    // Index 1 has room in the array of two but holds no entry, so it counts as out of range.
    EXPECT_EQ(list.replace(1, b), 0);
    EXPECT_EQ(list.replace(0xFFFF, b), 0);
    EXPECT_EQ(storedIds(list), (Ids{1}));
    EXPECT_EQ(list.replace(0, b), 1);
    EXPECT_EQ(storedIds(list), (Ids{2}));
    // The probes are on the stack, so the owning list must let go of b before its destructor would
    // call delete on it.
    list.setDestroyOption(0);
}

// A derived list can leave a null entry through the item array; the list passes it on
// as it is and never deletes through it.
TEST_F(KsListMgrTest, NullEntriesReadAsNullAndAreNeverDeleted) {
    struct WithHole : KsListMgr {
        WithHole() : KsListMgr(1, 4, 1) {}
        // entries() gives derived classes the item array itself. Writing to it deletes nothing and
        // leaves the count as it was.
        void clearEntry(std::uint16_t index) { entries()[index] = nullptr; }
    };
    std::vector<Probe*> probes = makeProbes(4);
    WithHole list;
    fill(list, probes);
    list.clearEntry(1);  // probe 2 leaves the list unseen; the fixture deletes it
    list.clearEntry(3);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list.getItem(1), nullptr);

    KsListMgr copy(0, 0, 1);
    copy += list;
    EXPECT_EQ(copy.count(), 4) << "null entries are appended as they are";
    EXPECT_EQ(copy[0], probes[0]);
    EXPECT_EQ(copy[1], nullptr);

    // There is no object to delete at this entry, but it is still removed: the later entries move
    // down and the count goes from 4 to 3.
    list.destroy(1);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(list.count(), 3);
    // The list now holds probe 1, probe 3 and a null. The probes are deleted in that order and the
    // null is passed over.
    list.empty();
    EXPECT_EQ(log_, (Ids{1, 3}));
}

// --- Copying, assigning, appending -------------------------------------------------

TEST_F(KsListMgrTest, CopyHasTheSameEntriesCapacityIncrementAndOption) {
    std::vector<Probe*> probes = makeProbes(6);
    AllocationFailureInjector injector;
    KsListMgr source(1, 4, 2);
    fill(source, {probes[0], probes[1], probes[2]});
    KsListMgr copy(source);
    EXPECT_EQ(copy.count(), 3);
    EXPECT_EQ(storedIds(copy), (Ids{1, 2, 3}));
    EXPECT_EQ(copy.queryDestroyOption(), 1);
    // Source and copy both own the same three probes. One of them has to borrow before they are
    // destroyed, or each probe would be deleted twice.
    copy.setDestroyOption(0);

    const std::size_t before = injector.allocations();
    copy.add(*probes[3]);
    EXPECT_EQ(injector.allocations(), before) << "capacity 4 was copied";
    // Probe 4 took the last of the four places, so this add grows the array to 6. The next one
    // then fits, which makes one allocation for the two.
    copy.add(*probes[4]);
    copy.add(*probes[5]);
    EXPECT_EQ(injector.allocations(), before + 1) << "increment 2 was copied";
    EXPECT_EQ(storedIds(source), (Ids{1, 2, 3}));
}

TEST_F(KsListMgrTest, AssignmentTakesTheSourceAsItIs) {
    std::vector<Probe*> probes = makeProbes(4);
    AllocationFailureInjector injector;
    KsListMgr source(1, 3, 1);
    fill(source, {probes[0], probes[1]});
    // Room for 8 would take both adds below without an allocation. The one that the second add
    // needs shows that the old capacity is gone.
    KsListMgr target(0, 8, 5);
    target.add(*probes[3]);
    target = source;
    EXPECT_EQ(storedIds(target), (Ids{1, 2}));
    EXPECT_EQ(target.queryDestroyOption(), 1);
    EXPECT_TRUE(log_.empty()) << "the borrowing target deleted nothing";
    target.setDestroyOption(0);

    const std::size_t before = injector.allocations();
    target.add(*probes[2]);
    EXPECT_EQ(injector.allocations(), before) << "capacity 3 was taken";
    target.add(*probes[3]);
    EXPECT_EQ(injector.allocations(), before + 1) << "increment 1 was taken";
}

TEST_F(KsListMgrTest, SelfAssignmentChangesNothing) {
    AllocationFailureInjector injector;
    KsListMgr list(1, 3, 1);
    fill(list, makeProbes(3));
    const std::size_t before = injector.allocations();
    KsListMgr& alias = list;
    // Assignment empties its target before it copies. Without a test for the same list it would
    // delete all three probes and then copy nothing.
    list = alias;
    EXPECT_TRUE(log_.empty()) << "an owning list must not delete its objects";
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 3}));
    EXPECT_EQ(list.queryDestroyOption(), 1);
    EXPECT_EQ(injector.allocations(), before);
}

TEST_F(KsListMgrTest, AppendAddsTheOtherListsObjectsInOrder) {
    std::vector<Probe*> probes = makeProbes(5);
    KsListMgr a(0, 2, 1);
    KsListMgr b(0, 3, 1);
    fill(a, {probes[0], probes[1]});
    fill(b, {probes[2], probes[3], probes[4]});
    KsListMgr& result = (a += b);
    EXPECT_EQ(&result, &a);
    EXPECT_EQ(storedIds(a), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(storedIds(b), (Ids{3, 4, 5}));
    KsListMgr none(0, 0, 1);
    a += none;
    EXPECT_EQ(a.count(), 5);
}

TEST_F(KsListMgrTest, AppendingAListToItselfAppendsItsEntriesOnce) {
    std::vector<Probe*> probes = makeProbes(2);
    KsListMgr list(0, 2, 1);
    fill(list, probes);
    // The list grows while it is being read, so the number of entries to append must be fixed at
    // the start. Asking for the count in each round would find the entries just added and never
    // reach the end.
    list += list;
    EXPECT_EQ(storedIds(list), (Ids{1, 2, 1, 2}));
}

// --- Virtual dispatch ---------------------------------------------------------------

// Records every virtual operation called on it, then does what KsListMgr does (or,
// with the knobs set, something else).
class SpyList : public KsListMgr {
  public:
    SpyList(std::int16_t destroyOption, std::uint16_t capacity)
        : KsListMgr(destroyOption, capacity, 1) {}

    // Mutable because const operations such as count and find record themselves too.
    mutable std::vector<std::string> calls;
    bool refuseGrowth = false;
    bool findNothing = false;
    // An int, so that -1 can stand for no claim; the unsigned type that count returns has no
    // negative value to spare.
    int claimedCount = -1;  // count() answers this when not negative

    KsListMgr& operator=(const KsListMgr& o) override {
        calls.push_back("operator=");
        // The qualified name runs the base version without dispatch. Virtual operations which that
        // version calls in turn still arrive at the spy, and so a record shows the helpers as well
        // as the outer call.
        return KsListMgr::operator=(o);
    }
    KsListMgr& operator+=(const KsListMgr& o) override {
        calls.push_back("operator+=");
        return KsListMgr::operator+=(o);
    }
    KsObject* operator[](std::uint16_t i) const override {
        calls.push_back("operator[]");
        return KsListMgr::operator[](i);
    }
    void add(KsObject& o) override {
        calls.push_back("add");
        KsListMgr::add(o);
    }
    void addUnique(KsObject& o) override {
        calls.push_back("addUnique");
        KsListMgr::addUnique(o);
    }
    std::uint16_t count() const override {
        calls.push_back("count");
        return claimedCount >= 0 ? static_cast<std::uint16_t>(claimedCount) : KsListMgr::count();
    }
    void destroy(std::uint16_t i) override {
        calls.push_back("destroy");
        KsListMgr::destroy(i);
    }
    void detach(std::uint16_t i) override {
        calls.push_back("detach");
        KsListMgr::detach(i);
    }
    void empty() override {
        calls.push_back("empty");
        KsListMgr::empty();
    }
    std::int16_t find(KsObject& o) const override {
        calls.push_back("find");
        return findNothing ? -1 : KsListMgr::find(o);
    }
    std::int16_t grow(std::uint16_t n) override {
        calls.push_back("grow");
        // 0 without any growth is also what KsListMgr::grow answers when its allocation is
        // refused, so callers see an ordinary failure.
        return refuseGrowth ? 0 : KsListMgr::grow(n);
    }
    std::int16_t hasMember(KsObject& o) const override {
        calls.push_back("hasMember");
        return KsListMgr::hasMember(o);
    }
    void insert(KsObject& o, std::uint16_t i) override {
        calls.push_back("insert");
        KsListMgr::insert(o, i);
    }
    void prepend(KsObject& o) override {
        calls.push_back("prepend");
        KsListMgr::prepend(o);
    }
    std::int16_t removeitem(KsObject& o) override {
        calls.push_back("removeitem");
        return KsListMgr::removeitem(o);
    }
};

struct DispatchCase {
    const char* name;
    std::int16_t destroyOption;
    std::uint16_t capacity;  // the spy holds probes 1 and 2
    std::function<void(KsListMgr& spy, Probe& stranger)> run;
    // The whole record in call order, beginning with the operation that run itself calls.
    std::vector<std::string> calls;
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ListDispatchTest : public KsListMgrTest,
                         public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(ListDispatchTest, OperationsCallTheOverridesOfTheirHelpers) {
    const DispatchCase& c = GetParam();
    SpyList spy(c.destroyOption, c.capacity);
    fill(spy, makeProbes(2));
    Probe* stranger = make(3);
    // Filling the spy has already recorded two add calls, and those are not part of the expected
    // sequence.
    spy.calls.clear();
    c.run(spy, *stranger);
    EXPECT_EQ(spy.calls, c.calls);
    spy.setDestroyOption(0);
}

// Only an insert at or past the end goes on to add; any other insert grows by itself when the list
// is full. An owning removeitem goes through destroy, which calls detach, while a borrowing one
// calls detach directly. getItem is not recorded, so a row can use it to fetch an entry without
// changing the sequence.
const DispatchCase kDispatchCases[] = {
    {"add with room", 0, 3, [](KsListMgr& l, Probe& s) { l.add(s); }, {"add"}},
    {"add on a full list", 0, 2, [](KsListMgr& l, Probe& s) { l.add(s); }, {"add", "grow"}},
    {"insert inside", 0, 3, [](KsListMgr& l, Probe& s) { l.insert(s, 1); }, {"insert", "count"}},
    {"insert inside a full list",
     0,
     2,
     [](KsListMgr& l, Probe& s) { l.insert(s, 1); },
     {"insert", "count", "grow"}},
    {"insert at the end",
     0,
     2,
     [](KsListMgr& l, Probe& s) { l.insert(s, 2); },
     {"insert", "count", "add", "grow"}},
    {"prepend", 0, 3, [](KsListMgr& l, Probe& s) { l.prepend(s); }, {"prepend", "insert", "count"}},
    {"addUnique of a stranger",
     0,
     3,
     [](KsListMgr& l, Probe& s) { l.addUnique(s); },
     {"addUnique", "find", "add"}},
    {"addUnique of a member",
     0,
     3,
     [](KsListMgr& l, Probe&) { l.addUnique(*l.getItem(0)); },
     {"addUnique", "find"}},
    {"hasMember", 0, 3, [](KsListMgr& l, Probe& s) { l.hasMember(s); }, {"hasMember", "find"}},
    {"removeitem on an owning list",
     1,
     3,
     [](KsListMgr& l, Probe&) { l.removeitem(*l.getItem(0)); },
     {"removeitem", "find", "destroy", "detach"}},
    {"removeitem on a borrowing list",
     0,
     3,
     [](KsListMgr& l, Probe&) { l.removeitem(*l.getItem(0)); },
     {"removeitem", "find", "detach"}},
    {"destroy", 0, 3, [](KsListMgr& l, Probe&) { l.destroy(0); }, {"destroy", "detach"}},
    {"operator=",
     0,
     3,
     [](KsListMgr& l, Probe&) { l = KsListMgr(0, 1, 1); },
     {"operator=", "empty"}},
    {"operator+= from a plain list",
     0,
     4,
     [](KsListMgr& l, Probe& s) {
         // Reads of this plain list leave no record, so only the two adds on the spy appear. In
         // the row for appending onto itself the spy is source as well, which shows one count
         // first and then operator[] and add in turn.
         KsListMgr other(0, 2, 1);
         other.add(s);
         other.add(s);
         l += other;
     },
     {"operator+=", "add", "add"}},
    {"operator+= onto itself",
     0,
     4,
     [](KsListMgr& l, Probe&) { l += l; },
     {"operator+=", "count", "operator[]", "add", "operator[]", "add"}},
};

INSTANTIATE_TEST_SUITE_P(Calls, ListDispatchTest, ::testing::ValuesIn(kDispatchCases));

TEST_F(KsListMgrTest, OverridesChangeWhatTheCallersDo) {
    std::vector<Probe*> probes = makeProbes(3);
    {
        SpyList spy(0, 1);
        spy.refuseGrowth = true;
        // Probe 1 takes the only place. Probe 2, and the insert after it, would need growth and
        // are dropped.
        fill(spy, {probes[0], probes[1]});
        spy.insert(*probes[2], 0);
        EXPECT_EQ(storedIds(spy), (Ids{1})) << "a refused grow() stops add and insert";
    }
    {
        SpyList spy(1, 4);
        // With every search failing, addUnique takes a stored probe for a new one and stores it
        // again, while hasMember and removeitem see nothing to report or remove.
        spy.findNothing = true;
        spy.add(*probes[0]);
        spy.addUnique(*probes[0]);
        EXPECT_EQ(storedIds(spy), (Ids{1, 1}));
        EXPECT_EQ(spy.hasMember(*probes[0]), 0);
        EXPECT_EQ(spy.removeitem(*probes[0]), 0);
        EXPECT_TRUE(log_.empty());
        // Probe 1 is stored twice, so an owning destructor would delete it twice.
        spy.setDestroyOption(0);
    }
    {
        SpyList spy(0, 4);
        fill(spy, {probes[0], probes[1]});
        spy.claimedCount = 1;
        // Two entries are stored, but count() says 1, so index 1 looks like the end and the probe
        // is appended. With the true count the order would be 1, 3, 2.
        spy.insert(*probes[2], 1);
        // storedIds gives three ids while count() claims one entry, so it reads the list without
        // going through the override.
        EXPECT_EQ(storedIds(spy), (Ids{1, 2, 3})) << "insert's bound test goes through count()";
        KsListMgr target(0, 4, 1);
        // The claim of 1 is still set, so only the first of the three entries is carried over.
        target += spy;
        EXPECT_EQ(storedIds(target), (Ids{1})) << "operator+= reads the other list's count()";
    }
}

// The copy constructor and the destructor run while the object is a KsListMgr: they
// take the source's stored entries as they are and empty through this class's own
// empty(), whatever a derived class overrides.
TEST_F(KsListMgrTest, CopyAndDestructionUseTheListsOwnOperations) {
    std::vector<Probe*> probes = makeProbes(3);
    SpyList source(0, 3);
    fill(source, probes);
    // A copy that asked count() would stop after one of the three entries.
    source.claimedCount = 1;
    source.calls.clear();
    SpyList copy(source);
    EXPECT_TRUE(source.calls.empty()) << "the copy reads no virtual operation of the source";
    EXPECT_EQ(storedIds(copy), (Ids{1, 2, 3}));

    struct KeepsItsObjects : KsListMgr {
        KeepsItsObjects() : KsListMgr(1, 3, 1) {}
        void empty() override {}
    };
    KsListMgr* owning = new KeepsItsObjects;
    ASSERT_NE(owning, nullptr);
    fill(*owning, probes);
    // The entries survive this call, so all three are still stored when the list is deleted.
    owning->empty();
    EXPECT_TRUE(log_.empty()) << "the override is called through the list";
    // source and copy still hold the addresses of these probes, but both have option 0 and so do
    // not delete them a second time.
    delete owning;
    EXPECT_EQ(log_, (Ids{1, 2, 3})) << "the destructor empties through KsListMgr::empty";
}

}  // namespace
