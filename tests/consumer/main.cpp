// SPDX-License-Identifier: MIT
// Uses the installed library through its umbrella header only. Exits 0 when the
// classes behave; otherwise prints each failed check and exits 1.
#include <vorad/vorad.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("consumer: %s failed\n", what);
        ++failures;
    }
}

struct Number : KsObject {
    explicit Number(int value) : value(value) {}
    int value;
};

// Orders its entries by value through sort(), which needs the library's callback
// table: in a static link too, and from a static constructor of the program's own.
class NumberList : public KsSortedList {
  public:
    NumberList() : KsSortedList(0, 0, 4, 4) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        const int left = static_cast<Number*>(a)->value;
        const int right = static_cast<Number*>(b)->value;
        return static_cast<std::int16_t>((left > right) - (left < right));
    }
    int sortCompare(const void* a, const void* b) override {
        const int left = (*static_cast<Number* const*>(a))->value;
        const int right = (*static_cast<Number* const*>(b))->value;
        return (left > right) - (left < right);
    }
};

bool sortsThreeNumbers() {
    Number three(3), one(1), two(2);
    NumberList list;
    list.add(three);
    list.add(one);
    list.add(two);
    list.sort();
    return list[0] == &one && list[1] == &two && list[2] == &three;
}

// Runs during the program's own static initialisation.
const bool sortedBeforeMain = sortsThreeNumbers();

}  // namespace

int main() {
    KsString text("hello");
    text.append(", world");
    text << 42;
    check(text == "HELLO, WORLD42", "KsString append and compare");
    check(text.len() == 14 && std::strcmp(text.str(), "hello, world42") == 0,
          "KsString length and text");
    check(text.findChar(',', 0) == 5, "KsString findChar");

    // A heap object goes through the library's own operator new and delete, and
    // virtual calls reach the library's vtables.
    KsObject* object = new KsString("on the heap");
    check(object != nullptr && std::strcmp(object->className(), "KsObject") == 0,
          "KsObject className through a heap KsString");
    delete object;

    const char bytes[] = {'a', '\0', 'b'};
    KsBuffer buffer;
    buffer.copy(bytes, sizeof bytes);
    check(buffer.len() == 3 && std::memcmp(buffer.str(), bytes, sizeof bytes) == 0,
          "KsBuffer holds an embedded NUL");

    check(ISVALIDNUMBER("12.5") == 1 && ISVALIDNUMBER("1x") == 0, "ISVALIDNUMBER");

    check(sortedBeforeMain, "KsSortedList::sort from a static constructor");
    check(sortsThreeNumbers(), "KsSortedList::sort in main");

    if (failures == 0) {
        std::printf("consumer: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
