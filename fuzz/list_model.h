// SPDX-License-Identifier: MIT
// The list model the list fuzzers share: a list's entries, capacity, growth
// increment and destroy option, and the allocations a list makes as it grows, with
// the one the fuzzer armed to be refused; and the KsListMgr operations both fuzzers
// drive, each applied to a list and its model alike.
#ifndef VORAD_FUZZ_LIST_MODEL_H
#define VORAD_FUZZ_LIST_MODEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace vorad::fuzz {

// The fuzzers' objects that exist now: each enters on construction and leaves on
// deletion, so a list that deletes the wrong object, or one too many, is caught.
inline std::set<const KsObject*>& liveObjects() {
    static std::set<const KsObject*> live;
    return live;
}

// Deletes the objects of `pool` that still exist (no owning list took them); then
// no object may be left.
template <std::size_t N>
void deleteLiveObjects(KsObject* (&pool)[N]) {
    for (KsObject* object : pool) {
        if (object != nullptr && liveObjects().count(object) != 0) {
            delete object;
        }
    }
    FUZZ_CHECK(liveObjects().empty());
}

// An index into a list of `size` entries: mostly one up to just past the end,
// sometimes any.
inline std::uint16_t fuzzedIndex(FuzzedDataProvider& input, std::size_t size) {
    if (input.ConsumeIntegralInRange(0, 9) == 0) {
        return input.ConsumeIntegral<std::uint16_t>();
    }
    return input.ConsumeIntegralInRange<std::uint16_t>(0, static_cast<std::uint16_t>(size + 1));
}

struct ListModel {
    std::vector<KsObject*> entries;
    std::size_t capacity = 0;
    std::uint16_t growBy = 0;
    std::int16_t owning = 0;
    bool filtering = false;

    std::size_t occurrences(const KsObject* object) const {
        return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), object));
    }
    std::int16_t find(const KsObject* object) const {
        const auto at = std::find(entries.begin(), entries.end(), object);
        return at == entries.end() ? -1 : static_cast<std::int16_t>(at - entries.begin());
    }
    // The entries the list deletes when it lets them all go: none unless it owns them.
    std::vector<KsObject*> owned() const {
        return owning != 0 ? entries : std::vector<KsObject*>{};
    }
};

// The allocations a session expects, and whether the next one will be refused.
struct AllocationModel {
    std::size_t expectedAllocations = 0;
    bool failNext = false;

    // Whether an allocation the model expects succeeds.
    bool allocate() {
        if (failNext) {
            failNext = false;
            return false;
        }
        ++expectedAllocations;
        return true;
    }

    // The model of giving a list's array `newCapacity` entries.
    bool reallocate(ListModel& m, std::size_t newCapacity) {
        if (newCapacity > KsListMgr::kMaxEntries) {
            return false;
        }
        if (newCapacity != 0 && !allocate()) {
            return false;
        }
        m.capacity = newCapacity;
        return true;
    }

    // The model of storing at `index` (clamped to the end), growing a full list.
    bool store(ListModel& m, std::size_t index, KsObject* object) {
        if (m.entries.size() == m.capacity &&
            (m.growBy == 0 || !reallocate(m, m.capacity + m.growBy))) {
            return false;
        }
        index = std::min(index, m.entries.size());
        m.entries.insert(m.entries.begin() + static_cast<std::ptrdiff_t>(index), object);
        return true;
    }

    // The model of `list = source`: the list lets its entries go, then takes the
    // source's growth, option and capacity, and its entries when the array could be had.
    void assignFrom(ListModel& m, const ListModel& source) {
        m.entries.clear();
        m.capacity = 0;
        m.growBy = source.growBy;
        m.owning = source.owning;
        if (reallocate(m, source.capacity)) {
            m.entries = source.entries;
        }
    }

    // Arms the library's next allocation to be refused, and the model's.
    void refuseNextAllocation() {
        failNextAllocation();
        failNext = true;
    }

    // The allocations made are those the model expects, the armed refusal is
    // pending exactly when the model's is, and no box was shown.
    void checkAllocations() const {
        FUZZ_CHECK(allocations() == expectedAllocations);
        FUZZ_CHECK(failurePending() == failNext);
        FUZZ_CHECK(outOfMemoryBoxes() == 0);
    }
};

// The KsListMgr operations both list fuzzers drive, on a list and its model.
struct ListOperations : AllocationModel {
    // add(): appended, a full list growing first.
    void addEntry(KsListMgr& list, ListModel& m, KsObject& object) {
        list.add(object);
        store(m, m.entries.size(), &object);
    }

    // detach(): the stored entry at `index` leaves; nothing at or past the end.
    static void detachEntry(KsListMgr& list, ListModel& m, std::uint16_t index) {
        list.detach(index);
        if (index < m.entries.size()) {
            m.entries.erase(m.entries.begin() + index);
        }
    }

    // empty(): no entries. Returns those an owning list deleted.
    static std::vector<KsObject*> emptyEntries(KsListMgr& list, ListModel& m) {
        const std::vector<KsObject*> gone = m.owned();
        list.empty();
        m.entries.clear();
        return gone;
    }

    // find() and hasMember() give the model's stored index and membership.
    static void checkFind(const KsListMgr& list, const ListModel& m, KsObject& object) {
        FUZZ_CHECK(list.find(object) == m.find(&object));
        FUZZ_CHECK(list.hasMember(object) == (m.find(&object) >= 0 ? 1 : 0));
    }

    // count() and getItem() give the model's stored entries.
    static void checkStored(const KsListMgr& list, const ListModel& m) {
        FUZZ_CHECK(list.count() == m.entries.size());
        for (std::uint16_t i = 0; i < m.entries.size(); ++i) {
            FUZZ_CHECK(list.getItem(i) == m.entries[i]);
        }
    }
};

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_LIST_MODEL_H
