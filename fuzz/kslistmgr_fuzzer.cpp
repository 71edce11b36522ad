// SPDX-License-Identifier: MIT
// KsListMgr operation sequences against a model: the entries as a vector of
// addresses, the capacity, the growth increment and the destroy option of the list
// under test, plus a second, borrowing list that serves as the other operand. The
// objects are counted as they are deleted, so a list that deletes the wrong object,
// or one too many, or too few, is caught. The fuzzer may refuse any allocation;
// a list that cannot grow then stores nothing and keeps what it had.
//
// The fuzzer keeps to the lists' contract: an owning list never holds an object
// twice, and no object is deleted while an owning list still holds it.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "list_model.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::deleteLiveObjects;
using vorad::fuzz::fuzzedIndex;
using vorad::fuzz::ListModel;
using vorad::fuzz::ListOperations;
using vorad::fuzz::liveObjects;

constexpr std::size_t kPoolSize = 12;
// Appending a list to itself doubles it; beyond this many entries the linear growth
// of the array costs more memory and time than it finds.
constexpr std::size_t kCrowded = 2048;

class Probe : public KsObject {
  public:
    Probe() { liveObjects().insert(this); }
    ~Probe() override { liveObjects().erase(this); }
};

class Session : ListOperations {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {}

    ~Session() {
        // The lists go first (an owning list deletes its objects), then whatever
        // object no list owned.
        const std::vector<KsObject*> owned = model.owned();
        list.reset();
        other.reset();
        for (KsObject* object : owned) {
            FUZZ_CHECK(liveObjects().count(object) == 0);
        }
        deleteLiveObjects(pool);
    }

    void run() {
        start();
        while (input.remaining_bytes() > 0) {
            step();
            verify();
        }
    }

  private:
    void start() {
        const auto option = static_cast<std::int16_t>(input.ConsumeIntegralInRange(-1, 2));
        const auto room = input.ConsumeIntegralInRange<std::uint16_t>(0, 6);
        model.growBy = input.ConsumeIntegralInRange<std::uint16_t>(0, 4);
        list.reset(new KsListMgr(option, room, model.growBy));
        other.reset(new KsListMgr(0, 2, 3));
        FUZZ_CHECK(list != nullptr && other != nullptr);
        expectedAllocations = 2 + (room != 0 ? 1 : 0) + 1;
        model.capacity = room;
        model.owning = option == 1 ? 1 : 0;
        otherModel.capacity = 2;
        otherModel.growBy = 3;
    }

    // Deletes `object` in the model; the fuzzer has checked that no owning list
    // keeps it.
    void deleted(KsObject* object) {
        FUZZ_CHECK(liveObjects().count(object) == 0);
        for (KsObject*& p : pool) {
            if (p == object) {
                p = nullptr;
            }
        }
    }

    // A pool object, made on first use; null when its allocation was refused.
    KsObject* object() {
        KsObject*& slot = pool[input.ConsumeIntegralInRange<std::size_t>(0, kPoolSize - 1)];
        if (slot == nullptr) {
            const bool made = allocate();
            slot = new Probe;
            FUZZ_CHECK((slot != nullptr) == made);
        }
        return slot;
    }

    std::uint16_t index() { return fuzzedIndex(input, model.entries.size()); }

    // An owning list may not take an object it already holds.
    bool mayTake(const KsObject* object) const {
        return model.owning == 0 || model.occurrences(object) == 0;
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 19)) {
            case 0:
            case 1: {
                KsObject* x = object();
                if (x != nullptr && mayTake(x)) {
                    addEntry(*list, model, *x);
                }
                break;
            }
            case 2: {
                KsObject* x = object();
                if (x != nullptr) {
                    list->addUnique(*x);
                    if (model.find(x) == -1) {
                        store(model, model.entries.size(), x);
                    }
                }
                break;
            }
            case 3: {
                KsObject* x = object();
                const std::uint16_t at = index();
                if (x != nullptr && mayTake(x)) {
                    list->insert(*x, at);
                    store(model, at, x);
                }
                break;
            }
            case 4: {
                KsObject* x = object();
                if (x != nullptr && mayTake(x)) {
                    list->prepend(*x);
                    store(model, 0, x);
                }
                break;
            }
            case 5: {
                KsObject* x = object();
                const std::uint16_t at = index();
                if (x != nullptr && mayTake(x)) {
                    const bool inRange = at < model.entries.size();
                    FUZZ_CHECK(list->replace(at, *x) == (inRange ? 1 : 0));
                    if (inRange) {
                        model.entries[at] = x;
                    }
                }
                break;
            }
            case 6:
                detachEntry(*list, model, index());
                break;
            case 7: {  // destroy deletes whatever the option
                const std::uint16_t at = index();
                if (at >= model.entries.size()) {
                    list->destroy(at);
                } else if (model.occurrences(model.entries[at]) == 1 &&
                           liveObjects().count(model.entries[at]) != 0) {
                    KsObject* victim = model.entries[at];
                    list->destroy(at);
                    model.entries.erase(model.entries.begin() + at);
                    deleted(victim);
                }
                break;
            }
            case 8: {
                KsObject* x = object();
                if (x != nullptr) {
                    const std::int16_t at = model.find(x);
                    FUZZ_CHECK(list->removeitem(*x) == (at >= 0 ? 1 : 0));
                    if (at >= 0) {
                        model.entries.erase(model.entries.begin() + at);
                        if (model.owning != 0) {
                            deleted(x);
                        }
                    }
                }
                break;
            }
            case 9: {
                KsObject* x = object();
                if (x != nullptr) {
                    checkFind(*list, model, *x);
                }
                break;
            }
            case 10:
                for (KsObject* x : emptyEntries(*list, model)) {
                    deleted(x);
                }
                break;
            case 11: {
                const std::uint16_t entries =
                    input.ConsumeIntegralInRange(0, 15) == 0
                        ? input.ConsumeIntegral<std::uint16_t>()
                        : input.ConsumeIntegralInRange<std::uint16_t>(1, 20);
                if (entries == 0) {
                    break;  // what grow(0) allocates is the list's own business
                }
                const std::size_t before = model.capacity;
                const bool grown = reallocate(model, before + entries);
                FUZZ_CHECK(list->grow(entries) == (grown ? 1 : 0));
                break;
            }
            case 12: {
                const auto value = static_cast<std::int16_t>(input.ConsumeIntegralInRange(-1, 2));
                if (value == 1 && !ownable()) {
                    break;
                }
                list->setDestroyOption(value);
                if (value == 0 || value == 1) {
                    model.owning = value;
                }
                break;
            }
            case 13:
                assign();
                break;
            case 14:
                append();
                break;
            case 15:
                copy();
                break;
            case 16: {  // the other list, always borrowing
                KsObject* x = object();
                if (x != nullptr) {
                    addEntry(*other, otherModel, *x);
                }
                break;
            }
            case 17:
                detachEntry(*other, otherModel, index());
                break;
            case 18: {
                const std::uint16_t at = index();
                const KsObject* expected = at < model.entries.size() ? model.entries[at] : nullptr;
                FUZZ_CHECK((*list)[at] == expected);
                FUZZ_CHECK(list->getItem(at) == expected);
                break;
            }
            default:
                refuseNextAllocation();
                break;
        }
    }

    // Whether the list may own its entries: each a live object, held once.
    bool ownable() const {
        for (KsObject* x : model.entries) {
            if (liveObjects().count(x) == 0 || model.occurrences(x) != 1) {
                return false;
            }
        }
        return true;
    }

    void assign() {
        const std::vector<KsObject*> gone = model.owned();
        *list = *other;
        for (KsObject* x : gone) {
            deleted(x);
        }
        assignFrom(model, otherModel);
    }

    void append() {
        const bool self = input.ConsumeBool();
        const ListModel source = self ? model : otherModel;
        if (model.entries.size() + source.entries.size() > kCrowded) {
            return;
        }
        if (model.owning != 0) {
            for (KsObject* x : source.entries) {
                if (model.occurrences(x) != 0 || source.occurrences(x) != 1 ||
                    liveObjects().count(x) == 0) {
                    return;
                }
            }
        }
        *list += self ? *list : *other;
        for (KsObject* x : source.entries) {
            store(model, model.entries.size(), x);
        }
    }

    void copy() {
        const bool made = allocate();
        KsListMgr* copied = new KsListMgr(*list);
        FUZZ_CHECK((copied != nullptr) == made);
        if (copied == nullptr) {
            return;
        }
        const bool stored = model.capacity == 0 || allocate();
        FUZZ_CHECK(copied->queryDestroyOption() == model.owning);
        FUZZ_CHECK(copied->count() == (stored ? model.entries.size() : 0));
        for (std::uint16_t i = 0; i < copied->count(); ++i) {
            FUZZ_CHECK(copied->getItem(i) == model.entries[i]);
        }
        copied->setDestroyOption(0);  // the objects stay the original's
        delete copied;
    }

    void verify() {
        checkStored(*list, model);
        FUZZ_CHECK((*list)[static_cast<std::uint16_t>(model.entries.size())] == nullptr);
        FUZZ_CHECK(list->queryDestroyOption() == model.owning);
        checkStored(*other, otherModel);
        checkAllocations();
    }

    FuzzedDataProvider& input;
    std::unique_ptr<KsListMgr> list;
    std::unique_ptr<KsListMgr> other;
    ListModel model;
    ListModel otherModel;
    KsObject* pool[kPoolSize] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}
