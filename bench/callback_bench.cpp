// SPDX-License-Identifier: MIT
// The cost of the callback table: a call through a thunk against a plain call through
// a function pointer, and KsSortedList::sort (qsort through a thunk bound to the list's
// sortCompare) against qsort with a plain comparison function on the same data, with
// std::sort as a further reference.
//
// Names follow "<pair>/<side>": side "vorad" is the library, "peer" the facility a
// user would pick instead, any other side an extra reference. bench/run pairs them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.h"
#include "vorad/vorad.h"

namespace {

constexpr int kSortedObjects = 10000;

struct Keyed : KsObject {
    explicit Keyed(int key = 0) : key(key) {}
    int key;
};

int keyOf(const void* entry) {
    return (*static_cast<Keyed* const*>(entry))->key;
}

int compareEntries(const void* a, const void* b) {
    const int left = keyOf(a);
    const int right = keyOf(b);
    return (left > right) - (left < right);
}

class KeyedList : public KsSortedList {
  public:
    KeyedList() : KsSortedList(0, 0, kSortedObjects, 1) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        const int left = static_cast<Keyed*>(a)->key;
        const int right = static_cast<Keyed*>(b)->key;
        return static_cast<std::int16_t>((left > right) - (left < right));
    }
    int sortCompare(const void* a, const void* b) override { return compareEntries(a, b); }
};

int addToKey(KsObject* object, int value) {
    return static_cast<Keyed*>(object)->key + value;
}

void BM_CallThroughFunctionPointer(benchmark::State& state) {
    Keyed object(1);
    int (*volatile direct)(KsObject*, int) = addToKey;
    int value = 0;
    for (auto _ : state) {
        value = direct(&object, value);
        benchmark::DoNotOptimize(value);
    }
}
VORAD_BENCHMARK(BM_CallThroughFunctionPointer)->Name("thunk_call/peer");

void BM_CallThroughThunk(benchmark::State& state) {
    Keyed object(1);
    ObjectCallBack table;
    ObjectCallBack::Procedure thunk = table.MakeProc(
        reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(addToKey)),
        &object);
    if (thunk == nullptr) {
        state.SkipWithError("no thunk");
        return;
    }
    int (*volatile viaThunk)(int) =
        reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk));
    int value = 0;
    for (auto _ : state) {
        value = viaThunk(value);
        benchmark::DoNotOptimize(value);
    }
    table.FreeProc(thunk);
}
VORAD_BENCHMARK(BM_CallThroughThunk)->Name("thunk_call/vorad");

// The same shuffled keys for both sorts.
std::vector<Keyed> shuffledObjects() {
    std::vector<Keyed> objects;
    for (int i = 0; i < kSortedObjects; ++i) {
        objects.emplace_back(i);
    }
    std::shuffle(objects.begin(), objects.end(), std::mt19937(42));
    return objects;
}

void BM_SortedListSort(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects();
    KeyedList list;
    for (Keyed& object : objects) {
        list.add(object);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (std::uint16_t i = 0; i < kSortedObjects; ++i) {
            list.replace(i, objects[i]);
        }
        state.ResumeTiming();
        list.sort();
    }
    state.SetItemsProcessed(state.iterations() * kSortedObjects);
}
VORAD_BENCHMARK(BM_SortedListSort)->Name("sort_10k/vorad")->Unit(benchmark::kMicrosecond);

// Puts the entries back in the objects' shuffled order, outside the timing.
void shuffleBack(benchmark::State& state, std::vector<Keyed>& objects,
                 std::vector<Keyed*>& entries) {
    state.PauseTiming();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        entries[i] = &objects[i];
    }
    state.ResumeTiming();
}

void BM_QsortPlainComparison(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects();
    std::vector<Keyed*> entries(objects.size());
    for (auto _ : state) {
        shuffleBack(state, objects, entries);
        std::qsort(entries.data(), entries.size(), sizeof(Keyed*), compareEntries);
    }
    state.SetItemsProcessed(state.iterations() * kSortedObjects);
}
VORAD_BENCHMARK(BM_QsortPlainComparison)->Name("sort_10k/peer")->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state) {
    std::vector<Keyed> objects = shuffledObjects();
    std::vector<Keyed*> entries(objects.size());
    for (auto _ : state) {
        shuffleBack(state, objects, entries);
        std::sort(entries.begin(), entries.end(),
                  [](const Keyed* a, const Keyed* b) { return a->key < b->key; });
    }
    state.SetItemsProcessed(state.iterations() * kSortedObjects);
}
VORAD_BENCHMARK(BM_StdSort)->Name("sort_10k/std_sort")->Unit(benchmark::kMicrosecond);

}  // namespace
