// SPDX-License-Identifier: MIT
// Started afresh (by exec) by the callback table mapping tests, in whatever conditions
// each sets up: a private mount namespace, memory-deny-write-execute, a program run
// from a memfd. Usage:
//   thunk_code_probe [--rename PATH | --delete PATH | --reuse-descriptors PATH]
//                    [--code file|memfd|anonymous] [--disabled]
// First replaces PATH by a new file renamed over it, or deletes it, the way a package
// upgrade or removal would after the program started; or closes every descriptor it
// did not open and opens PATH in their place, as a daemon may. Then a fresh table and
// KsSortedList::sort must work, and where the process map can be read, the thunk code
// must come from the given kind of mapping and no mapping be writable and executable.
// With --disabled, tables must hand out no thunk instead. Exits 0 when all holds;
// otherwise prints what failed and exits 1 (2 for bad usage).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "keyed_list.h"
#include "process_maps.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::Keyed;

int plusObjectId(KsObject* object, int value) {
    return static_cast<Keyed*>(object)->key * 1000 + value;
}

// Through void (*)(), as the table's own tests do, since the types differ on purpose.
ObjectCallBack::Procedure asProcedure(int (*function)(KsObject*, int)) {
    return reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(function));
}

int callThunk(ObjectCallBack::Procedure thunk, int value) {
    return reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk))(value);
}

bool failed(const char* what) {
    std::fprintf(stderr, "thunk_code_probe: %s\n", what);
    return false;
}

// Puts a new, different file in place of `path` by renaming it over the old one.
bool replaceByRename(const std::string& path) {
    const std::string fresh = path + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    const char text[] = "a newer version\n";
    const bool written = fd >= 0 && ::write(fd, text, sizeof text - 1) == sizeof text - 1;
    if (fd >= 0) {
        ::close(fd);
    }
    return written && ::rename(fresh.c_str(), path.c_str()) == 0;
}

// Closes every descriptor above the standard three, as a daemon may after start, and
// gives their numbers to `path`, a file that is not the code.
bool reuseDescriptors(const std::string& path) {
    constexpr int kHighest = 64;
    for (int fd = 3; fd <= kHighest; ++fd) {
        ::close(fd);
    }
    for (int fd = 3; fd <= kHighest; ++fd) {
        if (::open(path.c_str(), O_RDONLY) < 0) {
            return false;
        }
    }
    return true;
}

// What kind of mapping holds `address`: "file", "memfd" or "anonymous"; empty when
// the process map cannot be read.
std::string mappingKind(const void* address) {
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(reinterpret_cast<std::uintptr_t>(address))) {
            if (mapping.path.empty()) {
                return "anonymous";
            }
            return mapping.path.rfind("/memfd:", 0) == 0 ? "memfd" : "file";
        }
    }
    return "";
}

bool anyMappingWritableAndExecutable() {
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.writable && mapping.executable) {
            return true;
        }
    }
    return false;
}

bool tableWorks(const std::string& expectedKind) {
    ObjectCallBack table;
    Keyed object(7);
    ObjectCallBack::Procedure thunk = table.MakeProc(asProcedure(plusObjectId), &object);
    if (thunk == nullptr) {
        return failed("a fresh table handed out no thunk");
    }
    if (callThunk(thunk, 5) != 7005) {
        return failed("the thunk did not call its procedure with its object");
    }
    const std::string kind = mappingKind(reinterpret_cast<const void*>(thunk));
    if (!kind.empty() && !expectedKind.empty() && kind != expectedKind) {
        std::fprintf(stderr, "thunk_code_probe: the thunk code is in a %s mapping, not %s\n",
                     kind.c_str(), expectedKind.c_str());
        return false;
    }
    if (anyMappingWritableAndExecutable()) {
        return failed("a mapping is writable and executable");
    }
    return table.FreeProc(thunk) == nullptr || failed("the thunk could not be released");
}

bool tableIsDisabled() {
    ObjectCallBack table;
    Keyed object(7);
    return table.MakeProc(asProcedure(plusObjectId), &object) == nullptr ||
           failed("a table handed out a thunk where none can be made");
}

// Sorts five objects through the global table; true when they end in order (or, for a
// disabled table, stay as they were).
bool sortWorks(bool disabled) {
    const int keys[] = {4, -2, 9, 0, 3};
    const int sorted[] = {-2, 0, 3, 4, 9};
    Keyed objects[] = {Keyed(keys[0]), Keyed(keys[1]), Keyed(keys[2]), Keyed(keys[3]),
                       Keyed(keys[4])};
    vorad::test::KeySortedList list;
    for (Keyed& object : objects) {
        list.KsListMgr::add(object);
    }
    list.sort();
    const int* expected = disabled ? keys : sorted;
    for (std::uint16_t i = 0; i < 5; ++i) {
        if (static_cast<Keyed*>(list.getItem(i))->key != expected[i]) {
            return failed(disabled ? "sort changed the list without a table"
                                   : "sort left the list unsorted");
        }
    }
    return true;
}

}  // namespace

// Read by AddressSanitizer, in its builds only, as it starts. Its leak check at exit
// needs /proc, which some runs of the probe hide, and options in the environment are
// read through /proc too; so there the probe leaves the leak check out.
extern "C" const char* __asan_default_options() {
    return ::access("/proc/self/maps", F_OK) == 0 ? "" : "detect_leaks=0";
}

int main(int argc, char** argv) {
    std::string expectedKind;
    bool disabled = false;
    bool changed = true;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--disabled") {
            disabled = true;
        } else if (option == "--code" && value != nullptr) {
            expectedKind = value;
            ++i;
        } else if (option == "--rename" && value != nullptr) {
            changed = replaceByRename(value) || failed("cannot rename a new file over the old");
            ++i;
        } else if (option == "--reuse-descriptors" && value != nullptr) {
            changed = reuseDescriptors(value) || failed("cannot reuse the descriptors");
            ++i;
        } else if (option == "--delete" && value != nullptr) {
            changed = ::unlink(value) == 0 || failed("cannot delete the file");
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rename PATH | --delete PATH | --reuse-descriptors PATH] "
                         "[--code KIND] [--disabled]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!changed) {
        return 1;
    }
    const bool works = disabled ? tableIsDisabled() : tableWorks(expectedKind);
    return works && sortWorks(disabled) ? 0 : 1;
}
