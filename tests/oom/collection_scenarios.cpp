// SPDX-License-Identifier: MIT
// Sweep scenarios for the collections: list growth, assignment, appending a list,
// sorted insert and the item cache. A list that cannot grow stores nothing and
// keeps everything it had, in order; the collections never show a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

// A list entry that knows its key and counts its deletions.
class Probe : public KsObject {
  public:
    explicit Probe(int key = 0, int* deletions = nullptr) : key(key), deletions(deletions) {}
    ~Probe() override {
        if (deletions != nullptr) {
            ++*deletions;
        }
    }
    int key;

  private:
    int* deletions;
};

std::vector<KsObject*> entriesOf(const KsListMgr& list) {
    std::vector<KsObject*> entries;
    for (std::uint16_t i = 0; i < list.count(); ++i) {
        entries.push_back(list.getItem(i));
    }
    return entries;
}

// `got` is `all` with one entry missing when `oneMissing`, else `all`.
void expectAllButOne(const std::vector<KsObject*>& got, const std::vector<KsObject*>& all,
                     bool oneMissing) {
    if (!oneMissing) {
        EXPECT_EQ(got, all);
        return;
    }
    ASSERT_EQ(got.size() + 1, all.size());
    std::size_t lost = 0;
    while (lost < got.size() && got[lost] == all[lost]) {
        ++lost;
    }
    EXPECT_TRUE(std::equal(got.begin() + lost, got.end(), all.begin() + lost + 1))
        << "only the entry whose growth failed may be missing";
}

// `got` is a shorter prefix of `all`: what was stored before growth was refused for good.
void expectShorterPrefix(const std::vector<KsObject*>& got, const std::vector<KsObject*>& all,
                         const char* why = "") {
    ASSERT_LT(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << why;
}

// Adding ten objects to a list that starts with room for two and grows by three:
// a failed growth loses that one object, the next add grows the list again.
class ListGrowth : public Scenario {
  public:
    ListGrowth() {
        for (int i = 0; i < 10; ++i) {
            expected.push_back(&probes[i]);
        }
    }
    void act() override {
        for (Probe& p : probes) {
            list.add(p);
        }
    }
    void check(const RunOutcome& outcome) override {
        expectAllButOne(entriesOf(list), expected, outcome.hit);
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[10];
    std::vector<KsObject*> expected;
    KsListMgr list{0, 2, 3};
};
VORAD_OOM_SCENARIO(ListGrowth, "collections", "list growth by add");

class InsertIntoAFullList : public Scenario {
  public:
    InsertIntoAFullList() {
        list.add(first);
        list.add(second);
    }
    void act() override {
        list.insert(inserted, 1);
        list.prepend(prepended);
    }
    void check(const RunOutcome& outcome) override {
        // The insert grows the full list; the prepend then fits, or needs the
        // growth itself when the insert's failed.
        const std::vector<KsObject*> got = entriesOf(list);
        if (!outcome.hit) {
            EXPECT_EQ(got, (std::vector<KsObject*>{&prepended, &first, &inserted, &second}));
        } else {
            EXPECT_EQ(got, (std::vector<KsObject*>{&prepended, &first, &second}));
        }
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe first, second, inserted, prepended;
    KsListMgr list{0, 2, 2};
};
VORAD_OOM_SCENARIO(InsertIntoAFullList, "collections", "insert and prepend into a full list");

// Assigning to an owning list deletes its objects first; when the new array cannot
// be had the list is left empty, and the source is never touched.
class ListAssignment : public Scenario {
  public:
    ListAssignment() {
        for (int i = 0; i < 3; ++i) {
            auto* owned = new Probe(i, &deletions);
            if (owned != nullptr) {
                target.add(*owned);
            }
        }
        for (Probe& p : borrowed) {
            source.add(p);
        }
    }
    void act() override { target = source; }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(deletions, 3) << "the owning target deleted its objects";
        const std::vector<KsObject*> sourceEntries = entriesOf(source);
        EXPECT_EQ(sourceEntries.size(), 5u);
        if (outcome.hit) {
            EXPECT_EQ(target.count(), 0);
            target.add(borrowed[0]);
            EXPECT_EQ(target.count(), 1) << "an emptied list grows again";
        } else {
            EXPECT_EQ(entriesOf(target), sourceEntries);
        }
        EXPECT_EQ(target.queryDestroyOption(), 0) << "the option comes from the source";
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    int deletions = 0;
    Probe borrowed[5];
    KsListMgr source{0, 8, 4};
    KsListMgr target{1, 4, 4};
};
VORAD_OOM_SCENARIO(ListAssignment, "collections", "assignment to an owning list");

// A list made with a new-expression copying another: the object, then its array.
class NewListCopy : public Scenario {
  public:
    NewListCopy() {
        for (Probe& p : probes) {
            source.add(p);
        }
    }
    ~NewListCopy() override { delete copy; }
    void act() override { copy = new KsListMgr(source); }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(copy, nullptr);
        } else {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(entriesOf(*copy), outcome.hit ? std::vector<KsObject*>{} : entriesOf(source));
        }
        EXPECT_EQ(source.count(), 4);
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[4];
    KsListMgr source{0, 4, 4};
    KsListMgr* copy = nullptr;
};
VORAD_OOM_SCENARIO(NewListCopy, "collections", "new-expression copying a list");

// operator+= appends through add(): an object that cannot be stored is skipped.
class AppendAList : public Scenario {
  public:
    AppendAList() {
        target.add(probes[0]);
        expected.push_back(&probes[0]);
        for (int i = 1; i < 6; ++i) {
            source.add(probes[i]);
            expected.push_back(&probes[i]);
        }
    }
    void act() override { target += source; }
    void check(const RunOutcome& outcome) override {
        expectAllButOne(entriesOf(target), expected, outcome.hit);
        EXPECT_EQ(source.count(), 5);
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[6];
    std::vector<KsObject*> expected;
    KsListMgr source{0, 8, 8};
    KsListMgr target{0, 1, 1};
};
VORAD_OOM_SCENARIO(AppendAList, "collections", "append a list to a list");

class KeyOrder : public KsSortedList {
  public:
    KeyOrder() : KsSortedList(0, 0, 1, 2) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        const int left = static_cast<Probe*>(a)->key;
        const int right = static_cast<Probe*>(b)->key;
        return static_cast<std::int16_t>(left < right ? -1 : left > right ? 1 : 0);
    }
};

// Sorted inserts: a failed growth gives -1 and stores nothing; the list stays in
// order and every other insert reports its position.
class SortedInsert : public Scenario {
  public:
    SortedInsert() {
        const int keys[8] = {50, 20, 70, 10, 60, 30, 80, 40};
        for (int i = 0; i < 8; ++i) {
            probes[i].key = keys[i];
        }
    }
    void act() override {
        for (int i = 0; i < 8; ++i) {
            results[i] = list.insert(probes[i]);
        }
    }
    void check(const RunOutcome& outcome) override {
        int refused = 0;
        for (int i = 0; i < 8; ++i) {
            if (results[i] == -1) {
                ++refused;
                EXPECT_EQ(list.find(probes[i]), -1) << "a refused object is not stored";
            } else {
                ASSERT_GE(list.find(probes[i]), 0);
            }
        }
        EXPECT_EQ(refused, outcome.hit ? 1 : 0);
        ASSERT_EQ(list.count(), 8 - refused);
        for (std::uint16_t i = 1; i < list.count(); ++i) {
            EXPECT_LT(static_cast<Probe*>(list[i - 1])->key, static_cast<Probe*>(list[i])->key);
        }
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[8];
    std::int16_t results[8] = {};
    KeyOrder list;
};
VORAD_OOM_SCENARIO(SortedInsert, "collections", "sorted insert");

class ProbeItem : public KsCacheItem {};

class ProbeCache : public KsCache {
  public:
    ProbeCache() : KsCache(1, 1, 1) {}
    KsCacheItem* createItem() override { return new ProbeItem; }
};

// Three items from a cache with room for one: each new item is one allocation and
// each growth of the pool another. A refused item gives null; an item the pool
// cannot take is freed and gives null too. Whatever was handed out can be
// released and is reused.
class CacheItems : public Scenario {
  public:
    void act() override {
        for (KsCacheItem*& item : items) {
            item = cache.getItem();
        }
    }
    void check(const RunOutcome& outcome) override {
        int handedOut = 0;
        for (KsCacheItem* item : items) {
            if (item != nullptr) {
                ++handedOut;
                EXPECT_EQ(item->isInUse(), 1);
            }
        }
        EXPECT_EQ(handedOut, outcome.hit ? 2 : 3);
        EXPECT_EQ(cache.count(), handedOut) << "every item handed out is in the pool";
        for (KsCacheItem* item : items) {
            if (item != nullptr) {
                EXPECT_EQ(cache.releaseItem(*item), 1);
                EXPECT_EQ(item->isInUse(), 0);
            }
        }
        KsCacheItem* reused = cache.getItem();
        EXPECT_NE(reused, nullptr);
        EXPECT_EQ(cache.count(), handedOut) << "a released item is reused";
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    ProbeCache cache;
    KsCacheItem* items[3] = {};
};
VORAD_OOM_SCENARIO(CacheItems, "collections", "cache hands out new items");

// Probes with odd keys are hidden from the filtered view.
class EvenKeysShown : public KsSortedList {
  public:
    explicit EvenKeysShown(std::int16_t filtering) : KsSortedList(filtering, 0, 2, 2) {}
    EvenKeysShown(const EvenKeysShown& other) = default;
    EvenKeysShown& operator=(const EvenKeysShown& other) = default;
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return static_cast<std::int16_t>(static_cast<Probe*>(a)->key - static_cast<Probe*>(b)->key);
    }
    std::int16_t isVisible(KsObject* object) override {
        return static_cast<Probe*>(object)->key % 2 == 0 ? 1 : 0;
    }
};

std::vector<KsObject*> storedEntriesOf(const KsListMgr& list) {
    std::vector<KsObject*> entries;
    for (std::uint16_t i = 0; i < 100 && list.getItem(i) != nullptr; ++i) {
        entries.push_back(list.getItem(i));
    }
    return entries;
}

// A filtering list of keys 0..6, four of them visible.
class FilteringListSource : public Scenario {
  public:
    FilteringListSource() {
        for (int i = 0; i < 7; ++i) {
            probes[i].key = i;
            source.insert(probes[i]);
        }
    }

  protected:
    std::vector<KsObject*> visibleOfSource() const {
        std::vector<KsObject*> shown;
        for (const Probe& p : probes) {
            if (p.key % 2 == 0) {
                shown.push_back(const_cast<Probe*>(&p));
            }
        }
        return shown;
    }
    Probe probes[7];
    EvenKeysShown source{1};
};

// The copy is never in filtering mode and holds every stored entry.
class SortedListCopy : public FilteringListSource {
  public:
    ~SortedListCopy() override { delete copy; }
    void act() override { copy = new EvenKeysShown(source); }
    void check(const RunOutcome& outcome) override {
        expectOutOfMemoryBoxes(outcome, 0);
        EXPECT_EQ(source.count(), 4);
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(copy, nullptr);
            return;
        }
        ASSERT_NE(copy, nullptr);
        if (outcome.hit) {
            EXPECT_EQ(copy->count(), 0);
        } else {
            EXPECT_EQ(storedEntriesOf(*copy), storedEntriesOf(source));
            EXPECT_EQ(copy->count(), 7) << "the copy shows every entry";
        }
    }
    void checkExhausted(const RunOutcome& outcome) override { check(outcome); }

  private:
    EvenKeysShown* copy = nullptr;
};
VORAD_OOM_SCENARIO(SortedListCopy, "collections", "copy of a filtering sorted list");

// Assignment takes the stored entries; the target keeps its own mode.
class SortedListAssignment : public FilteringListSource {
  public:
    SortedListAssignment() { target.insert(extra); }
    void act() override { target = source; }
    void check(const RunOutcome& outcome) override {
        expectOutOfMemoryBoxes(outcome, 0);
        if (outcome.hit) {
            EXPECT_EQ(target.count(), 0) << "left empty";
        } else {
            EXPECT_EQ(storedEntriesOf(target), storedEntriesOf(source));
            EXPECT_EQ(target.count(), 4) << "the target filters as before";
        }
        EXPECT_EQ(storedEntriesOf(source).size(), 7u);
    }
    void checkExhausted(const RunOutcome& outcome) override { check(outcome); }

  private:
    Probe extra{8};
    EvenKeysShown target{1};
};
VORAD_OOM_SCENARIO(SortedListAssignment, "collections", "assignment of a filtering sorted list");

// += appends what the source's count() and operator[] show: its visible entries.
class SortedListAppend : public FilteringListSource {
  public:
    SortedListAppend() { target.add(extra); }
    void act() override { target += source; }
    void check(const RunOutcome& outcome) override {
        expectAllButOne(storedEntriesOf(target), appended(), outcome.hit);
        expectOutOfMemoryBoxes(outcome, 0);
    }
    void checkExhausted(const RunOutcome& outcome) override {
        // Every growth from the failed one on is refused: the entries stored are a
        // prefix of the full result.
        expectShorterPrefix(storedEntriesOf(target), appended());
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    // The target's entries after a complete append.
    std::vector<KsObject*> appended() {
        std::vector<KsObject*> all{&extra};
        for (KsObject* shown : visibleOfSource()) {
            all.push_back(shown);
        }
        return all;
    }

    Probe extra{9};
    EvenKeysShown target{0};
};
VORAD_OOM_SCENARIO(SortedListAppend, "collections", "append a filtering sorted list");

class ExplicitGrowth : public Scenario {
  public:
    ExplicitGrowth() {
        list.add(probes[0]);
        list.add(probes[1]);
    }
    void act() override { result = list.grow(30); }
    void check(const RunOutcome& outcome) override {
        EXPECT_EQ(result, outcome.hit ? 0 : 1);
        EXPECT_EQ(entriesOf(list), (std::vector<KsObject*>{&probes[0], &probes[1]}));
        // With the growth the next 30 adds need no allocation.
        for (int i = 0; i < 30; ++i) {
            list.add(probes[2]);
        }
        EXPECT_EQ(list.count(), 32);
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[3];
    std::int16_t result = -1;
    KsListMgr list{0, 2, 2};
};
VORAD_OOM_SCENARIO(ExplicitGrowth, "collections", "grow by a given count");

// addUnique stores each object once; a refused growth loses only that object.
class AddUnique : public Scenario {
  public:
    AddUnique() {
        for (Probe& p : probes) {
            expected.push_back(&p);
        }
    }
    void act() override {
        for (int round = 0; round < 2; ++round) {
            for (Probe& p : probes) {
                list.addUnique(p);
            }
        }
    }
    void check(const RunOutcome& outcome) override {
        // A probe refused in the first round is added in the second.
        EXPECT_EQ(entriesOf(list).size(), expected.size());
        for (KsObject* p : expected) {
            EXPECT_EQ(list.hasMember(*p), 1);
        }
        expectOutOfMemoryBoxes(outcome, 0);
    }
    void checkExhausted(const RunOutcome& outcome) override {
        expectShorterPrefix(entriesOf(list), expected, "each object at most once, in order");
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Probe probes[6];
    std::vector<KsObject*> expected;
    KsListMgr list{0, 1, 1};
};
VORAD_OOM_SCENARIO(AddUnique, "collections", "add unique objects");

}  // namespace
