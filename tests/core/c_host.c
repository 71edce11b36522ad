// SPDX-License-Identifier: MIT
/* A host written in C: loads the library with dlopen, calls its task instance, a hook
   and the string-table registration under their plain names, and unloads it again.
   Exits 0 when every call answered as it should and nothing of the library stays
   mapped afterwards: neither its file nor its callback table's thunk block.

     c_host LIBRARY */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { kMaxRanges = 64 };

struct Range {
    uintptr_t start;
    uintptr_t end;
};

/* Ranges of the library's own mappings, and the thunk block: an executable mapping
   that is anonymous or from the library's file, with the data mapping right after it. */
static struct Range libraryRanges[kMaxRanges];
static int libraryRangeCount;

/* Anonymous executable mappings that were there before the library was loaded: none
   natively; under a user-mode emulator, the emulator's own code page. */
static struct Range earlierCode[kMaxRanges];
static int earlierCodeCount;

static int failures;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_host: %s\n", what);
        ++failures;
    }
}

static void ignoreMessage(const char* text, const char* caption, uint16_t style) {
    (void)text;
    (void)caption;
    (void)style;
}

/* Calls `visit` for each mapping of the process: its range, whether it is
   executable, and its path ("" for an anonymous mapping). */
static void forEachMapping(void (*visit)(struct Range, int, const char*)) {
    FILE* maps = fopen("/proc/self/maps", "r");
    char line[4096];
    if (maps == NULL) {
        check(0, "cannot read /proc/self/maps");
        return;
    }
    while (fgets(line, sizeof line, maps) != NULL) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = "";
        int pathAt = 0;
        if (sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3) {
            continue;
        }
        line[strcspn(line, "\n")] = '\0';
        struct Range range = {start, end};
        visit(range, perms[2] == 'x', pathAt > 0 ? line + pathAt : "");
    }
    fclose(maps);
}

static int isLibraryFile(const char* path) {
    return strstr(path, "libvorad") != NULL;
}

static int isEarlierCode(struct Range range) {
    for (int i = 0; i < earlierCodeCount; ++i) {
        if (earlierCode[i].start == range.start && earlierCode[i].end == range.end) {
            return 1;
        }
    }
    return 0;
}

static void recordEarlierCode(struct Range range, int executable, const char* path) {
    if (executable && path[0] == '\0' && earlierCodeCount < kMaxRanges) {
        earlierCode[earlierCodeCount++] = range;
    }
}

static int followsThunkCode; /* the previous mapping was executable thunk code */

static void recordLibraryMapping(struct Range range, int executable, const char* path) {
    if (isEarlierCode(range)) {
        followsThunkCode = 0;
        return;
    }
    const int thunkData = followsThunkCode && path[0] == '\0' &&
                          range.start == libraryRanges[libraryRangeCount - 1].end;
    if ((isLibraryFile(path) || (executable && path[0] == '\0') || thunkData) &&
        libraryRangeCount < kMaxRanges) {
        libraryRanges[libraryRangeCount++] = range;
    }
    followsThunkCode = executable && (path[0] == '\0' || isLibraryFile(path));
}

static void checkGone(struct Range range, int executable, const char* path) {
    if (isEarlierCode(range)) {
        return;
    }
    check(!isLibraryFile(path), "a mapping of the library's file is left after dlclose");
    check(!(executable && path[0] == '\0'), "an anonymous executable mapping is left");
    for (int i = 0; i < libraryRangeCount; ++i) {
        if (range.start < libraryRanges[i].end && libraryRanges[i].start < range.end) {
            fprintf(stderr, "c_host: %lx-%lx is still mapped\n", (unsigned long)range.start,
                    (unsigned long)range.end);
            check(0, "a range the library had mapped is still mapped after dlclose");
        }
    }
}

/* Looks up a function; ISO C has no conversion from dlsym's object pointer to a
   function pointer, so the address is copied as POSIX lays it out. */
static void findFunction(void* library, const char* name, void* function, size_t size) {
    void* address = dlsym(library, name);
    memcpy(function, &address, size);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_host LIBRARY\n");
        return 2;
    }
    forEachMapping(recordEarlierCode);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "c_host: %s\n", dlerror());
        return 1;
    }
    typedef uint16_t (*TaskInstance)(void);
    typedef void (*SetMessageHandler)(void (*)(const char*, const char*, uint16_t));
    typedef int16_t (*RegisterStringTable)(uint16_t, uint16_t, const char*);
    TaskInstance taskInstance = NULL;
    SetMessageHandler setMessageHandler = NULL;
    RegisterStringTable registerStringTable = NULL;
    findFunction(library, "KSGETCURRENTTASKINSTANCE", &taskInstance, sizeof taskInstance);
    findFunction(library, "ksSetMessageHandler", &setMessageHandler, sizeof setMessageHandler);
    findFunction(library, "ksRegisterStringTable", &registerStringTable,
                 sizeof registerStringTable);
    check(taskInstance != NULL, "KSGETCURRENTTASKINSTANCE not found");
    check(setMessageHandler != NULL, "ksSetMessageHandler not found");
    check(registerStringTable != NULL, "ksRegisterStringTable not found");
    if (failures != 0) {
        return 1;
    }
    const uint16_t instance = taskInstance();
    check(instance != 0, "the task instance is 0");
    setMessageHandler(ignoreMessage);
    setMessageHandler(NULL);
    check(registerStringTable(instance, 7, "from C") == 1, "registering a string failed");
    check(registerStringTable(instance, 7, NULL) == 1, "removing a string failed");

    forEachMapping(recordLibraryMapping);
    check(libraryRangeCount > 0, "the library is not mapped after dlopen");
    check(dlclose(library) == 0, "dlclose failed");
    forEachMapping(checkGone);
    if (failures == 0) {
        printf("c_host: ok, %d mappings of the library gone\n", libraryRangeCount);
    }
    return failures == 0 ? 0 : 1;
}
