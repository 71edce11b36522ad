// Uses the installed library through its umbrella header only. Exits 0 when the
// classes behave; otherwise prints each failed check and exits 1.
#include <vorad/vorad.h>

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

    if (failures == 0) {
        std::printf("consumer: ok\n");
    }
    return failures == 0 ? 0 : 1;
}
