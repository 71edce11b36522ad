// SPDX-License-Identifier: MIT
// A program for the GDB printers' test: one object of each printed class with
// something in it, and one null or empty object of each, all live where
// stopHere() is called.
#include <cstdio>
#include <cstring>

#include <vorad/vorad.h>

namespace {

// compareItems never returns 0: equal texts give 1, as greater ones do. The casts are unchecked,
// so each entry must be a KsString.
class Names : public KsSortedList {
  public:
    explicit Names(std::int16_t filtering) : KsSortedList(filtering, 1, 4, 4) {}
    std::int16_t compareItems(KsObject* a, KsObject* b) override {
        return std::strcmp(static_cast<KsString*>(a)->str(), static_cast<KsString*>(b)->str()) < 0
                   ? -1
                   : 1;
    }
};

class Pool : public KsCache {
  public:
    Pool() : KsCache(1, 4, 4) {}
    KsCacheItem* createItem() override { return new KsCacheItem; }
};

int addTo(KsObject* counter, int step) {
    return step + (counter != nullptr ? 1 : 0);
}

template <typename To, typename From>
To procCast(From procedure) {
    // Going through void (*)() marks the type mismatch as deliberate. The result may only be
    // called with a signature that suits whatever finally runs.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(procedure));
}

// 2024-02-29 12:00:00 UTC, and the first second of 1970.
std::time_t fixedClock() {
    return 1709208000;
}
std::time_t epochClock() {
    return 0;
}

}  // namespace

// Where the test's breakpoint stops; the objects are the caller's locals.
extern "C" __attribute__((noinline)) void stopHere() {
    // Being noinline keeps a real frame here, so a debugger can step up one to reach main's
    // locals.
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    const char* scratch = argc > 1 ? argv[1] : ".";
    ksSetClock(fixedClock);

    KsString text("hello, \"world\"");
    KsString emptyString;
    KsBuffer buffer;
    // The zero byte would end a C string early, so copy gets the length, 4.
    const char bytes[] = {0x01, 0x00, 0x7f, char(0xff)};
    buffer.copy(bytes, sizeof bytes);
    KsBuffer emptyBuffer;
    KsBufferString fields("red,green,,blue", ',');
    fields.nextToken();
    KsBufferString noFields(nullptr, ',');
    ksRegisterStringTable(KSGETCURRENTTASKINSTANCE(), 5, "loaded text");
    KsNlsStr loaded(5, KSGETCURRENTTASKINSTANCE());
    // Only this object is asked for its text; notLoaded is never asked, and no text is registered
    // here for its number 6.
    loaded.str();
    KsNlsStr notLoaded(6, KSGETCURRENTTASKINSTANCE());

    KsListMgr list(1, 4, 4);
    list.add(*new KsString("one"));
    KsBuffer* pair = new KsBuffer;
    pair->copy("\x02\x03", 2);
    list.add(*pair);
    KsListMgr emptyList(0, 0, 4);
    Names names(0);
    names.insert(*new KsString("pear"));
    names.insert(*new KsString("fig"));
    Names emptyNames(1);
    Pool pool;
    pool.getItem();
    // Both items are taken before one is released. Releasing first would let the second getItem
    // reuse that item, leaving no free item beside one in use.
    KsCacheItem* released = pool.getItem();
    pool.releaseItem(*released);
    Pool emptyPool;
    KsTaskObject task(0x1234, 7);
    KsTaskObject noTask(0, 0);

    KsTime time;
    KsDate date;
    // The epoch objects need this clock in place before they are built; time and date above were
    // built under the fixed one.
    ksSetClock(epochClock);
    KsTime epoch;
    KsDate epochDate;
    ksSetClock(nullptr);
    KsIOSMemory memory;
    memory.write("abcdef", 1, 6);
    memory.setMode(KsIOStream::modeRead);
    char two[2];
    memory.read(two, 1, 2);
    KsIOSMemory emptyMemory;
    KsString path(scratch);
    path.append("/printers.rec");
    KsIOSFile closedFile(path.str(), KsIOStream::modeWrite);
    KsIOSFile unnamedFile(nullptr, KsIOStream::modeNone);
    KsFileMgr records(new KsIOSFile(path.str(), KsIOStream::modeWrite));
    records.writeNextTag(1, 5, "first");
    records.writeNextTag(2, 0, nullptr);
    KsIOSMemory* recordMemory = new KsIOSMemory;
    KsFileMgr reader(recordMemory);
    reader.writeNextTag(3, 4, "data");
    reader.writeNextTag(4, 0, nullptr);
    // The records must leave the manager's buffer before the stream turns to reading. The read
    // below then takes tag 3 with its 4 bytes, and leaves tag 4 unread.
    reader.flush();
    recordMemory->setMode(KsIOStream::modeRead);
    reader.open();
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    reader.readNextTag(tag, length, data);
    KsFileMgr noStream;

    ObjectCallBack table;
    ObjectCallBack::Procedure thunk =
        table.MakeProc(procCast<ObjectCallBack::Procedure>(addTo), &task);
    ObjectCallBack emptyTable;

    stopHere();
    // The thunk is bound to task, so it is released while task still lives.
    table.FreeProc(thunk);
    records.close();
    std::remove(path.str());
    return 0;
}
