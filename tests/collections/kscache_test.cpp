// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "alloc_failure.h"
#include "probe.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::DeletionLog;
using vorad::test::ProbeTest;
using Ids = std::vector<int>;

// A pooled item that records its deletion.
class PooledItem : public KsCacheItem {
  public:
    // The log is kept by address and written again in the destructor, so it must outlive the item.
    PooledItem(int id, DeletionLog& log) : id(id), log_(&log) {}
    PooledItem(const PooledItem&) = delete;
    PooledItem& operator=(const PooledItem&) = delete;
    ~PooledItem() override { log_->push_back(id); }
    const int id;

  private:
    DeletionLog* log_;
};

// Makes PooledItems numbered 1, 2, ... (or none, when told to fail).
class TestCache : public KsCache {
  public:
    // The defaults give an owning cache without room that grows by one entry, so even the first
    // item stored has to go through grow.
    explicit TestCache(DeletionLog& log, std::int16_t destroyOption = 1, std::uint16_t capacity = 0,
                       std::uint16_t growBy = 1)
        : KsCache(destroyOption, capacity, growBy), log_(&log) {}

    KsCacheItem* createItem() override {
        // Counts every call, failed ones included, while lastId moves only when an item is made:
        // one success and one failure give creations 2 and lastId 1.
        ++creations;
        return failCreation ? nullptr : new PooledItem(++lastId, *log_);
    }

    int creations = 0;
    bool failCreation = false;
    int lastId = 0;

  private:
    DeletionLog* log_;
};

// The item stored at `index`, through the inherited getItem that KsCache hides.
KsObject* entry(const KsCache& cache, std::uint16_t index) {
    const KsListMgr& list = cache;
    return list.getItem(index);
}

// ProbeTest supplies log_, which the items write to, and make() for objects that a test brings
// along itself.
class KsCacheTest : public ProbeTest {
  protected:
    // Hands out `n` items from `cache`.
    static std::vector<KsCacheItem*> take(KsCache& cache, int n) {
        std::vector<KsCacheItem*> items;
        for (int i = 0; i < n; ++i) {
            // A null from getItem is put in the vector as well, so the result has n entries in any
            // case and a test has to check those it dereferences.
            items.push_back(cache.getItem());
        }
        return items;
    }
};

TEST_F(KsCacheTest, NewItemsAreFreeAndKeepTheFlagTheyAreGiven) {
    KsCacheItem item;
    EXPECT_EQ(item.isInUse(), 0);
    item.setInUse(1);
    EXPECT_EQ(item.isInUse(), 1);
    item.setInUse(0);
    EXPECT_EQ(item.isInUse(), 0);
}

TEST_F(KsCacheTest, GetItemOnAnEmptyCacheCreatesStoresAndMarksOneItem) {
    TestCache cache(log_);
    KsCacheItem* item = cache.getItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(cache.creations, 1);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(entry(cache, 0), item);
    EXPECT_EQ(item->isInUse(), 1);
}

TEST_F(KsCacheTest, ItemsInUseAreNotHandedOutAgain) {
    TestCache cache(log_);
    std::vector<KsCacheItem*> items = take(cache, 2);
    ASSERT_NE(items[0], nullptr);
    ASSERT_NE(items[1], nullptr);
    EXPECT_NE(items[0], items[1]);
    EXPECT_EQ(cache.creations, 2);
    EXPECT_EQ(entry(cache, 1), items[1]) << "the new item is appended";
}

TEST_F(KsCacheTest, AReleasedItemIsReusedWithoutCreatingOne) {
    TestCache cache(log_);
    KsCacheItem* first = cache.getItem();
    EXPECT_EQ(cache.releaseItem(*first), 1);
    EXPECT_EQ(first->isInUse(), 0);
    EXPECT_EQ(cache.getItem(), first);
    EXPECT_EQ(first->isInUse(), 1);
    EXPECT_EQ(cache.creations, 1);
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(KsCacheTest, TheLowestFreeEntryIsHandedOutNext) {
    TestCache cache(log_);
    std::vector<KsCacheItem*> items = take(cache, 3);
    // Entry 2 is released before entry 1, yet entry 1 must come back first: the position in the
    // list decides, not the order of release.
    cache.releaseItem(*items[2]);
    cache.releaseItem(*items[1]);
    EXPECT_EQ(cache.getItem(), items[1]);
    EXPECT_EQ(cache.getItem(), items[2]);
    EXPECT_EQ(cache.creations, 3);
    // All three entries are in use again, so this call has to create an item, which is appended at
    // index 3.
    KsCacheItem* fourth = cache.getItem();
    EXPECT_EQ(cache.creations, 4);
    EXPECT_EQ(entry(cache, 3), fourth);
}

TEST_F(KsCacheTest, ReleasingTwiceSucceedsAndLeavesTheItemFree) {
    TestCache cache(log_);
    KsCacheItem* item = cache.getItem();
    EXPECT_EQ(cache.releaseItem(*item), 1);
    // The result tells whether the item belongs to the cache, not whether its flag changed, so a
    // second release still gives 1.
    EXPECT_EQ(cache.releaseItem(*item), 1);
    EXPECT_EQ(item->isInUse(), 0);
    EXPECT_EQ(cache.count(), 1) << "releasing never removes an item";
}

TEST_F(KsCacheTest, ReleasingAnotherCachesItemChangesNothing) {
    TestCache mine(log_);
    TestCache theirs(log_);
    mine.getItem();
    KsCacheItem* foreign = theirs.getItem();
    EXPECT_EQ(mine.releaseItem(*foreign), 0);
    EXPECT_EQ(foreign->isInUse(), 1);
    // This item was never in a cache. Its flag is set first so that the test can see that a
    // refused release does not write to it.
    KsCacheItem loose;
    loose.setInUse(1);
    EXPECT_EQ(mine.releaseItem(loose), 0);
    EXPECT_EQ(loose.isInUse(), 1);
}

TEST_F(KsCacheTest, ItemsPutInByOtherMeansStartFree) {
    TestCache cache(log_);
    auto* added = make<PooledItem>(100);
    cache.add(*added);
    EXPECT_EQ(cache.getItem(), added);
    EXPECT_EQ(cache.creations, 0);
    // The cache has destroy option 1 and would delete the added item at the end of the test, so
    // the item is taken out first.
    cache.detach(0);
}

TEST_F(KsCacheTest, NoItemFromCreateItemLeavesTheCacheUnchanged) {
    TestCache cache(log_);
    KsCacheItem* held = cache.getItem();
    // The only stored item is in use, so the next getItem finds nothing free and depends on
    // createItem, which now gives null.
    cache.failCreation = true;
    EXPECT_EQ(cache.getItem(), nullptr);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(held->isInUse(), 1);
}

// When the pool cannot take a new item, handing it out would leak it: it could never
// be released or freed by the cache. The item is deleted instead.
TEST_F(KsCacheTest, ANewItemThatCannotBeStoredIsDeletedNotHandedOut) {
    struct Case {
        const char* name;
        std::uint16_t capacity;
        std::uint16_t growBy;
        bool failGrowth;
    };
    // Capacity 1 is used up by the first item, so the second needs growth. One row has the array's
    // allocation refused; the other has an increment of 0, which adds no room even though memory
    // is available.
    const Case cases[] = {
        {"growth refused", 1, 1, true},
        {"growth increment 0", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each cache numbers its items from 1 again, and the first case leaves 2 and 1 in the log,
        // which would spoil the comparison with {2} in the second.
        log_.clear();
        AllocationFailureInjector injector;
        {
            TestCache cache(log_, 1, c.capacity, c.growBy);
            KsCacheItem* held = cache.getItem();
            ASSERT_NE(held, nullptr);
            // Taken while the first item and its array exist. An equal number after the failed
            // call shows that the second item's memory was given back.
            const std::size_t live = injector.liveBlocks();
            if (c.failGrowth) {
                injector.failNth(2);  // the item is made, the array cannot grow
            }
            EXPECT_EQ(cache.getItem(), nullptr);
            EXPECT_EQ(cache.creations, 2);
            EXPECT_EQ(log_, (Ids{2})) << "the unstored item was deleted";
            EXPECT_EQ(cache.count(), 1);
            EXPECT_EQ(injector.liveBlocks(), live);
            EXPECT_EQ(cache.releaseItem(*held), 1);
            EXPECT_EQ(cache.getItem(), held) << "the cache still works";
        }
        // The cache and the item it holds are gone only after the inner block, so this is the
        // first point where no block may be left.
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
}

TEST_F(KsCacheTest, TheDestroyOptionDecidesWhetherItemsGoWithTheCache) {
    std::vector<KsCacheItem*> borrowed;
    {
        TestCache owning(log_, 1);
        take(owning, 2);
    }
    EXPECT_EQ(log_, (Ids{1, 2}));
    log_.clear();
    {
        TestCache borrowing(log_, 0);
        borrowed = take(borrowing, 2);
    }
    EXPECT_TRUE(log_.empty());
    // The borrowing cache left its items alive, and they came from createItem rather than from the
    // fixture, so the test has to delete them.
    for (KsCacheItem* item : borrowed) {
        delete item;
    }
    EXPECT_EQ(log_, (Ids{1, 2}));
}

// getItem reads the entries through operator[] and stores through add, and releaseItem
// looks up through find: overrides change what they do.
TEST_F(KsCacheTest, GetItemAndReleaseItemDispatchToTheListOperations) {
    struct NeverFinds : TestCache {
        using TestCache::TestCache;
        // -1 is the answer for an object that is not stored, so releaseItem must treat even a
        // stored item as a stranger and leave its flag at 1.
        std::int16_t find(KsObject&) const override { return -1; }
    };
    NeverFinds blind(log_);
    KsCacheItem* stored = blind.getItem();
    ASSERT_NE(stored, nullptr) << "the item is stored, whatever find() says";
    EXPECT_EQ(blind.releaseItem(*stored), 0);
    EXPECT_EQ(stored->isInUse(), 1);

    struct Refusing : TestCache {
        using TestCache::TestCache;
        // add returns nothing, so the cache can learn of the refusal only from the list itself,
        // and must then delete the item it has just made.
        void add(KsObject&) override {}
    };
    Refusing refusing(log_);
    EXPECT_EQ(refusing.getItem(), nullptr);
    // Only the refused item is logged. The item of blind also has number 1, but it lives until the
    // test ends.
    EXPECT_EQ(log_, (Ids{1}));
    EXPECT_EQ(refusing.count(), 0);

    struct EndsAtZero : TestCache {
        using TestCache::TestCache;
        KsObject* operator[](std::uint16_t i) const override {
            // Only index 0 is hidden; the item stays stored there, and the other indexes read as
            // usual.
            return i == 0 ? nullptr : KsListMgr::operator[](i);
        }
    };
    log_.clear();
    EndsAtZero scan(log_);
    KsCacheItem* a = scan.getItem();
    // The item is free again and would be reused if the scan could see it, so a second creation
    // shows that the scan stopped at the null.
    scan.releaseItem(*a);
    KsCacheItem* b = scan.getItem();
    EXPECT_NE(b, a) << "a null entry ends the scan, so a new item is made";
    EXPECT_EQ(scan.creations, 2);
}

}  // namespace
