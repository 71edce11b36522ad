// SPDX-License-Identifier: MIT
// The list model the list fuzzers share: a list's entries, capacity, growth
// increment and destroy option, and the allocations a list makes as it grows, with
// the one the fuzzer armed to be refused.
#ifndef VORAD_FUZZ_LIST_MODEL_H
#define VORAD_FUZZ_LIST_MODEL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorad/vorad.h"

namespace vorad::fuzz {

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
};

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_LIST_MODEL_H
