// SPDX-License-Identifier: MIT
// Strings, tokens, a sorted list and a formatted time, in a few lines each.
#include <cstdio>
#include <cstring>

#include <vorad/vorad.h>

// A list item: anything derived from KsObject can go into a list.
class Fruit : public KsObject {
  public:
    explicit Fruit(const char* name) : name(name) {}
    const char* str() const { return name.str(); }

  private:
    KsString name;
};

// A list kept in alphabetical order. It owns its items (destroy option 1), so they
// are deleted with the list.
class FruitList : public KsSortedList {
  public:
    FruitList() : KsSortedList(0, 1, 8, 8) {}

    // The order insert() keeps.
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return static_cast<std::int16_t>(std::strcmp(name(a), name(b)) < 0 ? -1 : 1);
    }
    // The order sort() gives: qsort hands over pointers to two entries.
    int sortCompare(const void* a, const void* b) override {
        return std::strcmp(name(*static_cast<KsObject* const*>(a)),
                           name(*static_cast<KsObject* const*>(b)));
    }

  private:
    static const char* name(KsObject* item) { return static_cast<Fruit*>(item)->str(); }
};

int main() {
    // KsString grows as needed and formats numbers.
    KsString line("fruit");
    line << 3;
    line.append(": ");

    // KsBufferString walks the fields of a text; empty fields are tokens too.
    KsBufferString fields("pear,apple,,fig", ',');
    FruitList fruit;
    do {
        if (fields.len() == 0) {
            continue;  // skip the empty field
        }
        Fruit* item = new Fruit(fields.str());  // null when memory runs out
        if (item != nullptr) {
            fruit.insert(*item);  // goes in at its place in the order
        }
    } while (fields.nextToken() != 0);

    // add() appends without comparing; sort() puts the list back in order.
    if (Fruit* late = new Fruit("banana")) {
        fruit.add(*late);
    }
    fruit.sort();

    for (std::uint16_t i = 0; i < fruit.count(); ++i) {
        line.append(i == 0 ? "" : " ");
        line.append(static_cast<Fruit*>(fruit[i])->str());
    }
    std::printf("%s\n", line.str());  // fruit3: apple banana fig pear

    // KsTime is the moment it was made; format() takes strftime's conversions.
    KsTime now;
    KsString stamp;
    now.format(stamp, "%Y-%m-%d %H:%M:%S");
    std::printf("made at %s\n", stamp.str());
    return std::strcmp(line.str(), "fruit3: apple banana fig pear") == 0 ? 0 : 1;
}
