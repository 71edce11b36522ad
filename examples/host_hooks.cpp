// SPDX-License-Identifier: MIT
// The host hooks of <vorad/ksplatform.h>: an allocator, a message handler, a clock
// and a string loader, each installed by the program and restored with null.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <vorad/vorad.h>

// An allocator that counts the blocks it hands out and can be told to refuse. It
// wraps malloc and free, so blocks allocated before it was installed may be released
// through it.
static long blocksLive = 0;
static bool refuse = false;
static void* countingAllocate(std::size_t size) {
    if (refuse) {
        return nullptr;
    }
    void* block = std::malloc(size);
    blocksLive += block != nullptr;
    return block;
}
static void countingRelease(void* block) {
    blocksLive -= block != nullptr;
    std::free(block);
}

// The message box: the library's one message is the out-of-memory box.
static void showMessage(const char* text, const char* caption, std::uint16_t style) {
    std::printf("  message box: \"%s\", caption \"%s\", style 0x%04x\n", text, caption,
                unsigned{style});
}

// A clock stopped at 2024-02-29 12:00:00 UTC.
static std::time_t stoppedClock() {
    return 1709208000;
}

// A string loader with LoadString's contract: at most size - 1 characters and a NUL;
// the number copied, 0 when there is no such string.
static std::int16_t loadGreeting(std::uint16_t instance, std::uint16_t id, char* buffer,
                                 std::int16_t size) {
    (void)instance;
    if (id != 7 || size <= 0) {
        return 0;
    }
    int copied = std::snprintf(buffer, static_cast<std::size_t>(size), "hello from the loader");
    return static_cast<std::int16_t>(copied < size ? copied : size - 1);
}

int main() {
    ksSetAllocator(countingAllocate, countingRelease);
    ksSetMessageHandler(showMessage);
    ksSetClock(stoppedClock);
    ksSetStringLoader(loadGreeting);

    std::printf("allocator:\n");
    {
        KsString text("counted");
        KsListMgr list(0, 8, 8);
        std::printf("  blocks live with a string and a list: %ld\n", blocksLive);
    }
    std::printf("  blocks live after they are gone: %ld\n", blocksLive);

    std::printf("message handler (a string that cannot grow):\n");
    KsString text("short");
    refuse = true;
    text.append(" and longer than its block");
    refuse = false;
    std::printf("  the string kept its text: %s\n", text.str());

    std::printf("clock:\n");
    KsTime now;  // reads the installed clock
    KsString stamp;
    std::printf("  %s\n", now.format(stamp, "%Y-%m-%d %H:%M:%S").str());

    std::printf("string loader:\n");
    KsNlsStr greeting(7, KSGETCURRENTTASKINSTANCE());
    KsNlsStr missing(8, KSGETCURRENTTASKINSTANCE());
    std::printf("  string 7: %s\n  string 8: \"%s\"\n", greeting.str(), missing.str());

    // Null restores each default.
    ksSetStringLoader(nullptr);
    ksSetClock(nullptr);
    ksSetMessageHandler(nullptr);
    ksSetAllocator(nullptr, nullptr);
    return 0;
}
