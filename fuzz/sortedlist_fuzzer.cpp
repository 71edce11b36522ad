// SPDX-License-Identifier: MIT
// KsSortedList and KsCache operation sequences against vector models. The sorted
// list (filtering or not, owning or borrowing) is driven through its filtered
// view, sorted insert, sort, removeitem, destroy, copy, = and +=, with a second,
// borrowing sorted list as the other operand; the cache through getItem and
// releaseItem. Every allocation the lists make is predicted, and the fuzzer may
// refuse any of them: a list that cannot grow stores nothing and keeps what it had,
// a sort without its comparison leaves the list as it was, a cache that cannot make
// or keep an item gives null.
//
// The fuzzer keeps to the lists' contract: an owning list never holds an object
// twice, and no object is deleted while a list still holds it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "list_model.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::allocations;
using vorad::fuzz::deleteLiveObjects;
using vorad::fuzz::fuzzedIndex;
using vorad::fuzz::ListModel;
using vorad::fuzz::ListOperations;
using vorad::fuzz::liveObjects;

constexpr std::size_t kPoolSize = 12;
constexpr std::size_t kMaxEntries = KsListMgr::kMaxEntries;
// Appending a list to itself doubles it; the filtered view costs a scan of the
// list per visible position, so lists are kept to this many entries.
constexpr std::size_t kCrowded = 256;

class Probe : public KsObject {
  public:
    explicit Probe(int key) : key(key) { liveObjects().insert(this); }
    ~Probe() override { liveObjects().erase(this); }
    int key;
};

int keyOf(const KsObject* object) {
    return static_cast<const Probe*>(object)->key;
}

// Ordered by key; the keys that `hidden` names are not visible.
class KeyList : public KsSortedList {
  public:
    KeyList(std::int16_t filtering, std::int16_t option, std::uint16_t room, std::uint16_t growBy,
            unsigned hidden)
        : KsSortedList(filtering, option, room, growBy), hidden(hidden) {}
    KeyList(const KeyList& other) : KsSortedList(other), hidden(other.hidden) {}
    KeyList& operator=(const KeyList& other) = default;

    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return static_cast<std::int16_t>(keyOf(a) - keyOf(b));
    }
    int sortCompare(const void* a, const void* b) override {
        return keyOf(*static_cast<KsObject* const*>(a)) - keyOf(*static_cast<KsObject* const*>(b));
    }
    std::int16_t isVisible(KsObject* object) override { return shows(object) ? 1 : 0; }
    bool shows(const KsObject* object) const { return ((hidden >> (keyOf(object) % 8)) & 1) == 0; }

  private:
    unsigned hidden;
};

class Item : public KsCacheItem {
  public:
    Item() { liveObjects().insert(this); }
    ~Item() override { liveObjects().erase(this); }
};

class ItemCache : public KsCache {
  public:
    ItemCache(std::uint16_t room, std::uint16_t growBy) : KsCache(1, room, growBy) {}
    KsCacheItem* createItem() override { return new Item; }
};

class Session : ListOperations {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    ~Session() {
        list.reset();  // an owning list deletes its objects
        other.reset();
        cache.reset();
        deleteLiveObjects(pool);
    }

    void run() {
        start();
        for (std::size_t steps = 1; input.remaining_bytes() > 0; ++steps) {
            step();
            // The full check of long lists costs a scan per position: every
            // eighth step, and at the end.
            verify(steps % 8 == 0 || input.remaining_bytes() == 0);
        }
    }

  private:
    void start() {
        hidden = input.ConsumeIntegral<std::uint8_t>();
        model.filtering = input.ConsumeBool();
        model.owning = input.ConsumeBool() ? 1 : 0;
        const auto room = input.ConsumeIntegralInRange<std::uint16_t>(0, 6);
        model.growBy = input.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        list = std::make_unique<KeyList>(model.filtering ? 1 : 0, model.owning, room, model.growBy,
                                         hidden);
        otherModel.filtering = input.ConsumeBool();
        other = std::make_unique<KeyList>(otherModel.filtering ? 1 : 0, 0, 2, 3, hidden);
        const auto cacheRoom = input.ConsumeIntegralInRange<std::uint16_t>(0, 3);
        cacheModel.growBy = input.ConsumeIntegralInRange<std::uint16_t>(0, 3);
        cache = std::make_unique<ItemCache>(cacheRoom, cacheModel.growBy);
        model.capacity = room;
        otherModel.capacity = 2;
        otherModel.growBy = 3;
        cacheModel.capacity = cacheRoom;
        cacheModel.owning = 1;
        expectedAllocations = allocations();
    }

    bool shows(const KsObject* object) const { return ((hidden >> (keyOf(object) % 8)) & 1) == 0; }

    // The entries a list's count() and operator[] show.
    std::vector<KsObject*> view(const ListModel& m) const {
        std::vector<KsObject*> shown;
        for (KsObject* x : m.entries) {
            if (!m.filtering || shows(x)) {
                shown.push_back(x);
            }
        }
        return shown;
    }

    // A pool object, made on first use; null when its allocation was refused.
    KsObject* object() {
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, kPoolSize - 1);
        KsObject*& slot = pool[at];
        if (slot == nullptr || liveObjects().count(slot) == 0) {
            const bool made = allocate();
            slot = new Probe(input.ConsumeIntegralInRange(0, 15));
            FUZZ_CHECK((slot != nullptr) == made);
        }
        return slot;
    }

    std::size_t heldAnywhere(const KsObject* x) const {
        return model.occurrences(x) + otherModel.occurrences(x);
    }

    // An owning list may not take an object it, or the other list, already holds.
    bool mayTake(const KsObject* x) const {
        return model.entries.size() < kCrowded && (model.owning == 0 || heldAnywhere(x) == 0);
    }

    std::uint16_t index(std::size_t size) { return fuzzedIndex(input, size); }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 17)) {
            case 0:
            case 1:
                insertSorted();
                break;
            case 2: {
                KsObject* x = object();
                if (x != nullptr && mayTake(x)) {
                    addEntry(*list, model, *x);
                }
                break;
            }
            case 3:
                sort();
                break;
            case 4:
                removeItem();
                break;
            case 5:
                destroyVisible();
                break;
            case 6:
                copy();
                break;
            case 7:
                assign();
                break;
            case 8:
                append();
                break;
            case 9: {  // the other list: add, or sorted insert
                KsObject* x = object();
                if (x != nullptr && otherModel.entries.size() < kCrowded &&
                    (model.owning == 0 || model.occurrences(x) == 0)) {
                    addEntry(*other, otherModel, *x);
                }
                break;
            }
            case 10:
                detachEntry(*other, otherModel, index(otherModel.entries.size()));
                break;
            case 11:
                getItem();
                break;
            case 12:
                releaseItem();
                break;
            case 13:
                detachEntry(*list, model, index(model.entries.size()));
                break;
            case 14: {
                KsObject* x = object();
                if (x != nullptr) {
                    checkFind(*list, model, *x);
                }
                break;
            }
            case 15:
                for (KsObject* x : emptyEntries(*list, model)) {
                    FUZZ_CHECK(liveObjects().count(x) == 0);
                }
                break;
            default:
                refuseNextAllocation();
                break;
        }
    }

    // Stored after the visible entries that do not compare greater; the result is
    // the visible position, -1 for a hidden object or when nothing could be stored.
    void insertSorted() {
        KsObject* x = object();
        if (x == nullptr || !mayTake(x)) {
            return;
        }
        std::size_t at = model.entries.size();
        std::int16_t position = -1;
        if (shows(x)) {
            position = 0;
            for (std::size_t i = 0; i < model.entries.size(); ++i) {
                if (!shows(model.entries[i])) {
                    continue;
                }
                if (keyOf(x) < keyOf(model.entries[i])) {
                    at = i;
                    break;
                }
                ++position;
            }
        }
        const std::int16_t result = list->insert(*x);
        const bool stored = store(model, at, x);
        FUZZ_CHECK(result == (stored ? position : -1));
    }

    // qsort's order among equal keys is its own: the keys must come out in order,
    // and the model takes the order the list has.
    void sort() {
        const std::vector<KsObject*> before = model.entries;
        list->sort();
        if (model.entries.size() < 2) {
            return;
        }
        if (!allocate()) {
            return;  // no comparison: unchanged, checked by verify()
        }
        std::vector<KsObject*> after;
        for (std::uint16_t i = 0; i < model.entries.size(); ++i) {
            after.push_back(list->getItem(i));
        }
        for (std::size_t i = 1; i < after.size(); ++i) {
            FUZZ_CHECK(keyOf(after[i - 1]) <= keyOf(after[i]));
        }
        std::vector<KsObject*> a = before;
        std::vector<KsObject*> b = after;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        FUZZ_CHECK(a == b);
        model.entries = after;
    }

    void removeItem() {
        KsObject* x = object();
        if (x == nullptr) {
            return;
        }
        const std::int16_t at = model.find(x);
        if (at >= 0 && model.owning != 0 && heldAnywhere(x) != 1) {
            return;  // deleting it would leave a dangling entry
        }
        FUZZ_CHECK(list->removeitem(*x) == (at >= 0 ? 1 : 0));
        if (at >= 0) {
            model.entries.erase(model.entries.begin() + at);
            FUZZ_CHECK((liveObjects().count(x) == 0) == (model.owning != 0));
        }
    }

    // destroy counts visible positions in filtering mode and deletes the object.
    void destroyVisible() {
        const std::vector<KsObject*> shown = view(model);
        const std::uint16_t at = index(shown.size());
        if (at >= shown.size()) {
            list->destroy(at);
            return;
        }
        KsObject* victim = shown[at];
        if (heldAnywhere(victim) != 1) {
            return;
        }
        list->destroy(at);
        model.entries.erase(model.entries.begin() + model.find(victim));
        FUZZ_CHECK(liveObjects().count(victim) == 0);
    }

    // A copy holds every stored entry and is never in filtering mode.
    void copy() {
        const bool made = allocate();
        KeyList* copied = new KeyList(*list);
        FUZZ_CHECK((copied != nullptr) == made);
        if (copied == nullptr) {
            return;
        }
        const bool stored = model.capacity == 0 || allocate();
        FUZZ_CHECK(copied->queryDestroyOption() == model.owning);
        const std::size_t expected = stored ? model.entries.size() : 0;
        FUZZ_CHECK(copied->count() == expected);
        for (std::uint16_t i = 0; i < expected; ++i) {
            FUZZ_CHECK((*copied)[i] == model.entries[i]);
        }
        copied->setDestroyOption(0);  // the objects stay the original's
        delete copied;
    }

    // Takes the other list's stored entries, capacity, growth and option; this list
    // keeps its own mode.
    void assign() {
        const std::vector<KsObject*> gone = model.owned();
        *list = *other;
        for (KsObject* x : gone) {
            FUZZ_CHECK(liveObjects().count(x) == 0 || otherModel.occurrences(x) != 0);
        }
        assignFrom(model, otherModel);
    }

    // Appends what the source's count() and operator[] show.
    void append() {
        const bool self = input.ConsumeBool();
        const std::vector<KsObject*> source = view(self ? model : otherModel);
        if (model.entries.size() + source.size() > kCrowded) {
            return;
        }
        if (model.owning != 0 && !source.empty()) {
            return;  // an owning list would hold these twice
        }
        *list += self ? static_cast<KsListMgr&>(*list) : static_cast<KsListMgr&>(*other);
        for (KsObject* x : source) {
            store(model, model.entries.size(), x);
        }
    }

    // The first free item in the pool, else a new one the pool keeps.
    void getItem() {
        KsCacheItem* expected = nullptr;
        for (KsObject* x : cacheModel.entries) {
            if (static_cast<KsCacheItem*>(x)->isInUse() == 0) {
                expected = static_cast<KsCacheItem*>(x);
                break;
            }
        }
        if (expected != nullptr) {
            FUZZ_CHECK(cache->getItem() == expected);
            FUZZ_CHECK(expected->isInUse() == 1);
            return;
        }
        const bool made = allocate();
        const bool kept = made && cacheModel.entries.size() + 1 <= kMaxEntries &&
                          store(cacheModel, cacheModel.entries.size(), nullptr);
        KsCacheItem* item = cache->getItem();
        FUZZ_CHECK((item != nullptr) == kept);
        if (item != nullptr) {
            FUZZ_CHECK(item->isInUse() == 1);
            cacheModel.entries.back() = item;
        }
    }

    void releaseItem() {
        if (cacheModel.entries.empty() || input.ConsumeIntegralInRange(0, 5) == 0) {
            Item stranger;
            FUZZ_CHECK(cache->releaseItem(stranger) == 0);
            return;
        }
        auto* item =
            static_cast<KsCacheItem*>(cacheModel.entries[input.ConsumeIntegralInRange<std::size_t>(
                0, cacheModel.entries.size() - 1)]);
        FUZZ_CHECK(cache->releaseItem(*item) == 1);
        FUZZ_CHECK(item->isInUse() == 0);
    }

    void verifyList(KeyList& sorted, const ListModel& m, bool full) {
        const std::vector<KsObject*> shown = view(m);
        FUZZ_CHECK(sorted.count() == shown.size());
        FUZZ_CHECK(sorted.queryDestroyOption() == m.owning);
        if (!full && m.entries.size() > 16) {
            return;
        }
        // Each visible position costs the list a scan: long lists are checked at
        // their ends and at one fuzzed position.
        const std::size_t step = shown.size() > 32 ? shown.size() / 8 : 1;
        for (std::size_t i = 0; i < shown.size(); i += step) {
            FUZZ_CHECK(sorted[static_cast<std::uint16_t>(i)] == shown[i]);
        }
        if (!shown.empty()) {
            FUZZ_CHECK(sorted[static_cast<std::uint16_t>(shown.size() - 1)] == shown.back());
        }
        // getRealIndex counts the visible entries whatever the mode.
        std::uint16_t visibleSeen = 0;
        for (std::size_t stored = 0; stored < m.entries.size(); ++stored) {
            if (shows(m.entries[stored])) {
                if (visibleSeen % step == 0) {
                    FUZZ_CHECK(sorted.getRealIndex(visibleSeen) ==
                               static_cast<std::int16_t>(stored));
                }
                ++visibleSeen;
            }
        }
        FUZZ_CHECK(sorted.getRealIndex(visibleSeen) == -1);
        FUZZ_CHECK(sorted[static_cast<std::uint16_t>(shown.size())] == nullptr);
        for (std::uint16_t i = 0; i < m.entries.size(); ++i) {
            FUZZ_CHECK(sorted.getItem(i) == m.entries[i]);
        }
        FUZZ_CHECK(sorted.getItem(static_cast<std::uint16_t>(m.entries.size())) == nullptr);
    }

    void verify(bool full) {
        verifyList(*list, model, full);
        verifyList(*other, otherModel, full);
        checkStored(*cache, cacheModel);
        checkAllocations();
    }

    FuzzedDataProvider& input;
    unsigned hidden = 0;
    std::unique_ptr<KeyList> list;
    std::unique_ptr<KeyList> other;
    std::unique_ptr<ItemCache> cache;
    ListModel model;
    ListModel otherModel;
    ListModel cacheModel;
    KsObject* pool[kPoolSize] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}
