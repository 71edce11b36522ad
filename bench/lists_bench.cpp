// SPDX-License-Identifier: MIT
// The collection family against std::vector: appending and finding objects in a
// KsListMgr, and the sorted insertion of KsSortedList against a vector kept in order
// with std::upper_bound.
//
// Names follow "<pair>/<side>": side "vorad" is the library, "peer" the facility a
// user would pick instead. bench/run pairs them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "vorad/vorad.h"

namespace {

// Entries appended, then searched.
constexpr std::uint16_t kListEntries = 16000;
// The list's first array and its growth increment: a user expecting thousands of
// entries picks an increment of that order, since the list grows by a fixed step.
constexpr std::uint16_t kListCapacity = 16;
constexpr std::uint16_t kListGrowBy = 1024;
// Objects looked up per iteration, spread evenly over the list.
constexpr std::uint16_t kLookups = 64;
// Objects put in order one at a time.
constexpr std::uint16_t kSortedEntries = 2000;

struct Keyed : KsObject {
    explicit Keyed(int key = 0) : key(key) {}
    int key;
};

int compareKeys(const KsObject* a, const KsObject* b) {
    const int left = static_cast<const Keyed*>(a)->key;
    const int right = static_cast<const Keyed*>(b)->key;
    return (left > right) - (left < right);
}

// Keys 0 .. count - 1 in a fixed random order, the same for both sides.
std::vector<Keyed> shuffledObjects(std::uint16_t count) {
    std::vector<Keyed> objects;
    objects.reserve(count);
    for (int i = 0; i < count; ++i) {
        objects.emplace_back(i);
    }
    std::shuffle(objects.begin(), objects.end(), std::mt19937(42));
    return objects;
}

// The objects looked up: every (count / kLookups)-th one.
std::vector<Keyed*> lookupTargets(std::vector<Keyed>& objects) {
    std::vector<Keyed*> targets;
    const std::size_t step = objects.size() / kLookups;
    for (std::size_t i = step / 2; i < objects.size(); i += step) {
        targets.push_back(&objects[i]);
    }
    return targets;
}

void addVorad(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kListEntries);
    for (auto _ : state) {
        KsListMgr list(0, kListCapacity, kListGrowBy);
        for (Keyed& object : objects) {
            list.add(object);
        }
        benchmark::DoNotOptimize(list.getItem(kListEntries - 1));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kListEntries));
}
VORAD_BENCHMARK(addVorad)->Name("list_add_16k/vorad")->Unit(benchmark::kMicrosecond);

void addPeer(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kListEntries);
    for (auto _ : state) {
        std::vector<KsObject*> list;
        for (Keyed& object : objects) {
            list.push_back(&object);
        }
        benchmark::DoNotOptimize(list.back());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kListEntries));
}
VORAD_BENCHMARK(addPeer)->Name("list_add_16k/peer")->Unit(benchmark::kMicrosecond);

void findVorad(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kListEntries);
    const std::vector<Keyed*> targets = lookupTargets(objects);
    KsListMgr list(0, kListEntries, kListGrowBy);
    for (Keyed& object : objects) {
        list.add(object);
    }
    for (auto _ : state) {
        for (Keyed* target : targets) {
            benchmark::DoNotOptimize(list.find(*target));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * targets.size()));
}
VORAD_BENCHMARK(findVorad)->Name("list_find_16k/vorad")->Unit(benchmark::kMicrosecond);

void findPeer(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kListEntries);
    const std::vector<Keyed*> targets = lookupTargets(objects);
    std::vector<KsObject*> list;
    for (Keyed& object : objects) {
        list.push_back(&object);
    }
    for (auto _ : state) {
        for (Keyed* target : targets) {
            auto found = std::find(list.begin(), list.end(), target);
            benchmark::DoNotOptimize(found == list.end() ? -1 : found - list.begin());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * targets.size()));
}
VORAD_BENCHMARK(findPeer)->Name("list_find_16k/peer")->Unit(benchmark::kMicrosecond);

class KeyedList : public KsSortedList {
  public:
    KeyedList() : KsSortedList(0, 0, kSortedEntries, kListGrowBy) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return static_cast<std::int16_t>(compareKeys(a, b));
    }
};

void sortedInsertVorad(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kSortedEntries);
    for (auto _ : state) {
        KeyedList list;
        for (Keyed& object : objects) {
            benchmark::DoNotOptimize(list.insert(object));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSortedEntries));
}
VORAD_BENCHMARK(sortedInsertVorad)->Name("sorted_insert_2k/vorad")->Unit(benchmark::kMicrosecond);

void sortedInsertPeer(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects(kSortedEntries);
    const auto before = [](const KsObject* a, const KsObject* b) { return compareKeys(a, b) < 0; };
    for (auto _ : state) {
        std::vector<KsObject*> list;
        list.reserve(kSortedEntries);
        for (Keyed& object : objects) {
            auto at = std::upper_bound(list.begin(), list.end(), &object, before);
            benchmark::DoNotOptimize(list.insert(at, &object));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSortedEntries));
}
VORAD_BENCHMARK(sortedInsertPeer)->Name("sorted_insert_2k/peer")->Unit(benchmark::kMicrosecond);

}  // namespace
