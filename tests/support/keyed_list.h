// SPDX-License-Identifier: MIT
// An object with an integer key, and a sorted list that orders such objects by key,
// both as it inserts them and in sort(), which needs the library's callback table.
#ifndef VORAD_TESTS_SUPPORT_KEYED_LIST_H
#define VORAD_TESTS_SUPPORT_KEYED_LIST_H

#include <cstdint>

#include "vorad/vorad.h"

namespace vorad::test {

class Keyed : public KsObject {
  public:
    explicit Keyed(int key = 0) : key(key) {}
    int key;
};

class KeySortedList : public KsSortedList {
  public:
    KeySortedList() : KsSortedList(0, 0, 8, 8) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return static_cast<std::int16_t>(keyOf(a) - keyOf(b));
    }
    int sortCompare(const void* a, const void* b) override {
        return keyOf(*static_cast<KsObject* const*>(a)) - keyOf(*static_cast<KsObject* const*>(b));
    }

  private:
    static int keyOf(KsObject* object) { return static_cast<Keyed*>(object)->key; }
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_KEYED_LIST_H
