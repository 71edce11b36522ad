// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alloc_failure.h"
#include "emulator.h"
#include "mdwe.h"
#include "procedure_cast.h"
#include "process_maps.h"
#include "vorad/vorad.h"

namespace {

using Procedure = ObjectCallBack::Procedure;
using vorad::test::AllocationFailureInjector;
using vorad::test::asCallable;
using vorad::test::asProcedure;
constexpr std::size_t kSlots = ObjectCallBack::kSlotCount;

// How many integer-class arguments of the caller a thunk passes on here.
#if defined(__s390x__)
constexpr std::size_t kCallerIntegers = 3;
#elif defined(__x86_64__)
constexpr std::size_t kCallerIntegers = 5;
#else
constexpr std::size_t kCallerIntegers = 7;
#endif

// How many doubles a variadic caller may pass after one integer. Where the unnamed
// doubles travel in the integer registers (ppc64el, riscv64), they count against
// kCallerIntegers; elsewhere they pass in vector registers and on the stack.
#if defined(__powerpc64__) || defined(__riscv)
constexpr int kVariadicReals = static_cast<int>(kCallerIntegers) - 1;
#else
constexpr int kVariadicReals = 9;
#endif

// An object to bind; `id` tells the objects apart in what the procedures record.
struct Target : KsObject {
    explicit Target(int id = 0) : id(id) {}
    int id;
};

// What the last bound procedure received. Each procedure fills in the fields it has.
struct Received {
    KsObject* object = nullptr;
    long long integers[7] = {};
    const void* pointer = nullptr;
    double reals[10] = {};
};
thread_local Received received;

// Returns a value made from its arguments, so the result shows they reached it.
int bindsObjectFirst(KsObject* object, int value) {
    received.object = object;
    received.integers[0] = value;
    return static_cast<Target*>(object)->id * 1000 + value;
}

template <std::size_t>
using Integer = long;
template <std::size_t>
using Pointer = const void*;

// Values that tell each argument position apart, in every bit of a register.
constexpr long kIntegerArguments[] = {-1,        2, 0x7FFFFFFFFFFFFFFF, -4, 0x123456789ABCDEF,
                                      INT64_MIN, 77};
static_assert(std::size(kIntegerArguments) >= kCallerIntegers);

template <std::size_t... I>
int recordIntegers(KsObject* object, Integer<I>... values) {
    received.object = object;
    const long all[] = {values..., 0};
    std::copy(all, all + sizeof...(I), received.integers);
    return static_cast<int>(sizeof...(I));
}

template <std::size_t... I>
int recordPointers(KsObject* object, Pointer<I>... values) {
    received.object = object;
    const void* all[] = {values..., nullptr};
    for (std::size_t i = 0; i < sizeof...(I); ++i) {
        received.integers[i] = reinterpret_cast<std::intptr_t>(all[i]);
    }
    return static_cast<int>(sizeof...(I));
}

int mixedArguments(KsObject* object, double x, int a, const char* text, double y, std::int64_t b) {
    received.object = object;
    received.reals[0] = x;
    received.integers[0] = a;
    received.pointer = text;
    received.reals[1] = y;
    received.integers[1] = b;
    return 6;
}

// Ten doubles: eight in vector registers and two on the caller's stack.
int tenReals(KsObject* object, double r0, double r1, double r2, double r3, double r4, double r5,
             double r6, double r7, double r8, double r9) {
    received.object = object;
    const double values[] = {r0, r1, r2, r3, r4, r5, r6, r7, r8, r9};
    std::copy(std::begin(values), std::end(values), received.reals);
    return 10;
}

double returnsReal(KsObject* object, double x) {
    received.object = object;
    return x * 2.0;
}

// Records what it receives without looking at the object, which may be null.
int recordsObject(KsObject* object, int value) {
    received.object = object;
    received.integers[0] = value;
    return value + 1;
}

// A variadic procedure: the caller's al (the number of vector registers in use) must
// survive the thunk for va_arg to find the doubles.
int sumOfReals(KsObject* object, int count, ...) {
    received.object = object;
    std::va_list args;
    va_start(args, count);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += va_arg(args, double);
    }
    va_end(args);
    received.reals[0] = sum;
    return count;
}

class CallbackTableTest : public testing::Test {
  protected:
    // Binds `function` and `object` in the fixture's table; fails the test on null.
    template <typename Function>
    Procedure bind(Function* function, KsObject* object) {
        Procedure thunk = table.MakeProc(asProcedure(function), object);
        EXPECT_NE(thunk, nullptr);
        return thunk;
    }

    ObjectCallBack table;
    Target first{1};
    Target second{2};
};

// Binds recordIntegers and recordPointers for sizeof...(I) caller arguments and checks
// that each reaches the procedure behind the object.
template <std::size_t... I>
void expectIntegerArgumentsPass(ObjectCallBack& table, KsObject* object,
                                std::index_sequence<I...>) {
    SCOPED_TRACE(testing::Message() << sizeof...(I) << " arguments");
    const std::vector<long long> expected = {kIntegerArguments[I]...};
    Procedure integers = table.MakeProc(asProcedure(recordIntegers<I...>), object);
    ASSERT_NE(integers, nullptr);
    received = Received{};
    EXPECT_EQ(asCallable<int(Integer<I>...)>(integers)(kIntegerArguments[I]...),
              static_cast<int>(sizeof...(I)));
    EXPECT_EQ(received.object, object);
    EXPECT_EQ(std::vector<long long>(received.integers, received.integers + sizeof...(I)),
              expected);
    EXPECT_EQ(table.FreeProc(integers), nullptr);

    Procedure pointers = table.MakeProc(asProcedure(recordPointers<I...>), object);
    ASSERT_NE(pointers, nullptr);
    received = Received{};
    EXPECT_EQ(asCallable<int(Pointer<I>...)>(pointers)(
                  reinterpret_cast<const void*>(kIntegerArguments[I])...),
              static_cast<int>(sizeof...(I)));
    EXPECT_EQ(received.object, object);
    EXPECT_EQ(std::vector<long long>(received.integers, received.integers + sizeof...(I)),
              expected);
    EXPECT_EQ(table.FreeProc(pointers), nullptr);
}

template <std::size_t... Count>
void expectEveryIntegerCountPasses(ObjectCallBack& table, KsObject* object,
                                   std::index_sequence<Count...>) {
    (expectIntegerArgumentsPass(table, object, std::make_index_sequence<Count>{}), ...);
}

TEST_F(CallbackTableTest, ThunkPassesTheObjectAheadOfTheCallersIntegers) {
    expectEveryIntegerCountPasses(table, &first, std::make_index_sequence<kCallerIntegers + 1>{});
}

TEST_F(CallbackTableTest, ThunkPassesMixedIntegerPointerAndRealArgumentsUnchanged) {
    auto* thunk = bind(mixedArguments, &second);
    ASSERT_NE(thunk, nullptr);
    const char* text = "text";
    using Call = int(double, int, const char*, double, std::int64_t);
    EXPECT_EQ(asCallable<Call>(thunk)(1.5, -7, text, -2.25, INT64_MIN), 6);
    EXPECT_EQ(received.object, &second);
    EXPECT_EQ(received.reals[0], 1.5);
    EXPECT_EQ(received.integers[0], -7);
    EXPECT_EQ(received.pointer, text);
    EXPECT_EQ(received.reals[1], -2.25);
    EXPECT_EQ(received.integers[1], INT64_MIN);
}

TEST_F(CallbackTableTest, ThunkPassesRealsInRegistersAndOnTheStack) {
    auto* thunk = bind(tenReals, &first);
    ASSERT_NE(thunk, nullptr);
    using Call =
        int(double, double, double, double, double, double, double, double, double, double);
    EXPECT_EQ(asCallable<Call>(thunk)(0.5, 1, 2, 3, 4, 5, 6, 7, 8.25, -9), 10);
    EXPECT_EQ(received.object, &first);
    const double expected[] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8.25, -9};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), received.reals));
}

TEST_F(CallbackTableTest, ThunkHandsTheProceduresResultStraightBack) {
    auto* integer = bind(bindsObjectFirst, &second);
    auto* real = bind(returnsReal, &first);
    ASSERT_NE(integer, nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(asCallable<int(int)>(integer)(34), 2034);
    EXPECT_EQ(asCallable<double(double)>(real)(-1.25), -2.5);
    EXPECT_EQ(received.object, &first);
}

TEST_F(CallbackTableTest, VariadicProcedureStillFindsItsRealArguments) {
    auto* thunk = bind(sumOfReals, &second);
    ASSERT_NE(thunk, nullptr);
    using Call = int(int, ...);
    const auto call = asCallable<Call>(thunk);
    if (kVariadicReals >= 9) {
        EXPECT_EQ(call(9, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.5), 9);
        EXPECT_EQ(received.reals[0], 36.5);
    } else {
        EXPECT_EQ(call(kVariadicReals, 1.0, 2.0, 3.0, 4.0, 5.0, 0.5), kVariadicReals);
        EXPECT_EQ(received.reals[0], 15.5);
    }
    EXPECT_EQ(received.object, &second);
}

// A variadic procedure that takes integers: va_arg finds every one the caller passed.
int sumOfIntegers(KsObject* object, int count, ...) {
    received.object = object;
    std::va_list args;
    va_start(args, count);
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += va_arg(args, long);
    }
    va_end(args);
    received.integers[0] = sum;
    return count;
}

TEST_F(CallbackTableTest, VariadicProcedureFindsEveryIntegerArgument) {
    auto* thunk = bind(sumOfIntegers, &first);
    ASSERT_NE(thunk, nullptr);
    using Call = int(int, ...);
    const auto call = asCallable<Call>(thunk);
    constexpr int kCount = static_cast<int>(kCallerIntegers) - 1;
    if (kCount == 2) {
        EXPECT_EQ(call(kCount, 40L, -3L), kCount);
        EXPECT_EQ(received.integers[0], 37);
    } else if (kCount == 4) {
        EXPECT_EQ(call(kCount, 40L, -3L, 1000L, 1L << 40), kCount);
        EXPECT_EQ(received.integers[0], 1037 + (1LL << 40));
    } else {
        EXPECT_EQ(call(kCount, 40L, -3L, 1000L, 1L << 40, 5L, 6L), kCount);
        EXPECT_EQ(received.integers[0], 1048 + (1LL << 40));
    }
    EXPECT_EQ(received.object, &first);
}

// Every live thunk keeps calling its own object, whatever is released or made in
// between, for several orders of release.
TEST_F(CallbackTableTest, LiveThunksKeepTheirBindingsWhateverIsReleasedInBetween) {
    constexpr int kThunks = 6;
    const std::vector<std::vector<int>> releaseOrders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 5, 0, 3, 1, 4}};
    for (const std::vector<int>& order : releaseOrders) {
        SCOPED_TRACE(testing::PrintToString(order));
        std::vector<Target> targets;
        for (int i = 0; i < kThunks; ++i) {
            targets.emplace_back(i + 1);
        }
        std::vector<Procedure> thunks;
        for (Target& target : targets) {
            thunks.push_back(table.MakeProc(asProcedure(bindsObjectFirst), &target));
            ASSERT_NE(thunks.back(), nullptr);
        }
        std::vector<bool> live(kThunks, true);
        for (int released : order) {
            EXPECT_EQ(table.FreeProc(thunks[released]), nullptr);
            live[released] = false;
            // A new thunk in between may take the released slot; it must not disturb
            // the others.
            Target stranger(99);
            Procedure extra = table.MakeProc(asProcedure(bindsObjectFirst), &stranger);
            ASSERT_NE(extra, nullptr);
            EXPECT_EQ(asCallable<int(int)>(extra)(1), 99001);
            for (int i = 0; i < kThunks; ++i) {
                if (live[i]) {
                    EXPECT_EQ(asCallable<int(int)>(thunks[i])(7), (i + 1) * 1000 + 7);
                    EXPECT_EQ(received.object, &targets[i]);
                }
            }
            EXPECT_EQ(table.FreeProc(extra), nullptr);
        }
    }
}

TEST_F(CallbackTableTest, SamePairBoundTwiceGivesTwoThunksThatLiveApart) {
    Procedure a = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    Procedure b = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.FreeProc(a), nullptr);
    EXPECT_EQ(asCallable<int(int)>(b)(3), 1003);
}

// MakeProc checks neither argument: a null object reaches the procedure as it is, and a
// null procedure still takes a slot that FreeProc releases.
TEST_F(CallbackTableTest, MakeProcChecksNeitherArgument) {
    Procedure noObject = bind(recordsObject, nullptr);
    ASSERT_NE(noObject, nullptr);
    received.object = &first;
    EXPECT_EQ(asCallable<int(int)>(noObject)(41), 42);
    EXPECT_EQ(received.object, nullptr);
    EXPECT_EQ(received.integers[0], 41);

    Procedure noProcedure = table.MakeProc(nullptr, &first);
    ASSERT_NE(noProcedure, nullptr);
    EXPECT_NE(noProcedure, noObject);
    EXPECT_EQ(table.FreeProc(noProcedure), nullptr);
    EXPECT_EQ(table.FreeProc(noObject), nullptr);
}

TEST_F(CallbackTableTest, FreeProcReleasesOnlyLiveThunksOfItsOwnTable) {
    ObjectCallBack other;
    Procedure mine = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    Procedure theirs = other.MakeProc(asProcedure(bindsObjectFirst), &second);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    const Procedure inside = reinterpret_cast<Procedure>(reinterpret_cast<char*>(mine) + 1);
    const Procedure plain = asProcedure(bindsObjectFirst);

    struct Case {
        const char* what;
        Procedure argument;
        Procedure expected;
    };
    const Case cases[] = {
        {"null", nullptr, nullptr},
        {"another table's thunk", theirs, theirs},
        {"an address inside a thunk", inside, inside},
        {"a plain procedure", plain, plain},
        {"a live thunk", mine, nullptr},
        {"the same thunk again", mine, mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(table.FreeProc(c.argument), c.expected);
    }
    EXPECT_EQ(asCallable<int(int)>(theirs)(4), 2004) << "the other table is untouched";
    EXPECT_EQ(other.FreeProc(theirs), nullptr);
}

TEST_F(CallbackTableTest, HoldsExactlyTheSlotCountOfLiveThunks) {
    std::vector<Target> targets(kSlots);
    std::vector<Procedure> thunks;
    for (std::size_t i = 0; i < kSlots; ++i) {
        targets[i].id = static_cast<int>(i);
        thunks.push_back(table.MakeProc(asProcedure(bindsObjectFirst), &targets[i]));
        ASSERT_NE(thunks.back(), nullptr) << "thunk " << i;
    }
    std::vector<Procedure> distinct = thunks;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (std::size_t i = 0; i < kSlots; ++i) {
        ASSERT_EQ(asCallable<int(int)>(thunks[i])(5), static_cast<int>(i) * 1000 + 5);
    }

    EXPECT_EQ(table.MakeProc(asProcedure(bindsObjectFirst), &first), nullptr);
    EXPECT_EQ(table.FreeProc(thunks[kSlots / 2]), nullptr);
    Procedure again = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(asCallable<int(int)>(again)(6), 1006);
    EXPECT_EQ(table.MakeProc(asProcedure(bindsObjectFirst), &first), nullptr);
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (i != kSlots / 2) {
            ASSERT_EQ(asCallable<int(int)>(thunks[i])(5), static_cast<int>(i) * 1000 + 5);
        }
    }
}

TEST_F(CallbackTableTest, NoMappingIsWritableAndExecutableOnceThunksAreMade) {
    Procedure thunk = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    ASSERT_NE(thunk, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(thunk);
    bool thunkMapped = false;
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        EXPECT_FALSE(mapping.writable && mapping.executable)
            << std::hex << mapping.start << "-" << mapping.end << " " << mapping.path;
        if (mapping.contains(address)) {
            thunkMapped = true;
            EXPECT_TRUE(mapping.executable);
            EXPECT_FALSE(mapping.writable);
        }
    }
    EXPECT_TRUE(thunkMapped);
}

// The thunk code is a read+execute copy of the library's own file: no anonymous memory
// has been made executable.
TEST_F(CallbackTableTest, ThunkCodeIsMappedFromAFileNotFromAnonymousMemory) {
    Procedure thunk = table.MakeProc(asProcedure(bindsObjectFirst), &first);
    ASSERT_NE(thunk, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(thunk);
    EXPECT_TRUE(vorad::test::anonymousExecutableMappings().empty());
    bool copied = false;
    for (const vorad::test::Mapping& mapping : vorad::test::copiedCodeMappings()) {
        copied = copied || mapping.contains(address);
    }
    EXPECT_TRUE(copied) << "the thunk lies in a second mapping of a file's code";
}

// When the record of a new thunk cannot be allocated, or the record list cannot grow,
// MakeProc fails, keeps nothing and leaves the slot free: the table still reaches its
// full count afterwards.
TEST_F(CallbackTableTest, RecordAllocationFailureGivesNullAndKeepsTheSlotFree) {
    // Five records fit in the list as built; the sixth needs it to grow.
    std::vector<Procedure> thunks;
    for (int i = 0; i < 5; ++i) {
        thunks.push_back(table.MakeProc(asProcedure(bindsObjectFirst), &first));
        ASSERT_NE(thunks.back(), nullptr);
    }
    for (std::size_t failing : {1, 2}) {
        SCOPED_TRACE(failing);
        AllocationFailureInjector injector;
        injector.failNth(failing);
        EXPECT_EQ(table.MakeProc(asProcedure(bindsObjectFirst), &first), nullptr);
        EXPECT_EQ(injector.failures(), 1u);
        EXPECT_EQ(injector.liveBlocks(), 0u);
    }
    while (thunks.size() < kSlots) {
        thunks.push_back(table.MakeProc(asProcedure(bindsObjectFirst), &second));
        ASSERT_NE(thunks.back(), nullptr) << "thunk " << thunks.size();
    }
    EXPECT_EQ(table.MakeProc(asProcedure(bindsObjectFirst), &first), nullptr);
    EXPECT_EQ(asCallable<int(int)>(thunks.back())(1), 2001);
}

TEST(DisabledCallbackTableTest, TableWithoutItsRecordListHandsOutNothing) {
    AllocationFailureInjector injector;
    injector.failAll(true);
    ObjectCallBack table;
    injector.failAll(false);
    Target target;
    const Procedure plain = asProcedure(bindsObjectFirst);
    EXPECT_EQ(table.MakeProc(plain, &target), nullptr);
    EXPECT_EQ(table.FreeProc(plain), plain);
    EXPECT_EQ(table.FreeProc(nullptr), nullptr);
}

// With the data limit at one page, the thunk block cannot be mapped.
TEST(DisabledCallbackTableTest, TableWhoseBlockCannotBeMappedHandsOutNothing) {
    if (vorad::test::underEmulator()) {
        GTEST_SKIP() << "qemu-user keeps a guest's data limit from its own process, so the "
                        "limit cannot stop a mapping there";
    }
    EXPECT_EXIT(
        {
            rlimit onePage;
            onePage.rlim_cur = onePage.rlim_max = 4096;
            if (setrlimit(RLIMIT_DATA, &onePage) != 0) {
                std::_Exit(2);
            }
            ObjectCallBack table;
            Target target;
            const Procedure plain = asProcedure(bindsObjectFirst);
            const bool none = table.MakeProc(plain, &target) == nullptr;
            const bool unchanged = table.FreeProc(plain) == plain;
            std::_Exit(none && unchanged ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The result of calling a fresh table's thunk, bound to an object whose id is 3, with 4
// (3004 when it works); 0 when the table hands out no thunk. `codeMapping` receives the
// mapping that holds the thunk.
int callFreshTable(vorad::test::Mapping& codeMapping, rlimit* restoreAfterBuilding = nullptr) {
    ObjectCallBack table;
    if (restoreAfterBuilding != nullptr) {
        setrlimit(RLIMIT_NOFILE, restoreAfterBuilding);
    }
    Target target(3);
    Procedure thunk = table.MakeProc(asProcedure(bindsObjectFirst), &target);
    if (thunk == nullptr) {
        return 0;
    }
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.contains(reinterpret_cast<std::uintptr_t>(thunk))) {
            codeMapping = mapping;
        }
    }
    return asCallable<int(int)>(thunk)(4);
}

bool anyMappingWritableAndExecutable() {
    for (const vorad::test::Mapping& mapping : vorad::test::processMappings()) {
        if (mapping.writable && mapping.executable) {
            return true;
        }
    }
    return false;
}

// Builds a table while this process may open no file, neither the library's file nor a
// memfd. Returns what callFreshTable returns.
int callTableBuiltWithoutFiles(vorad::test::Mapping& codeMapping) {
    rlimit limits;
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0) {
        return -1;
    }
    rlimit none = limits;
    none.rlim_cur = 0;
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) {
        return -1;
    }
    return callFreshTable(codeMapping, &limits);
}

// The file that holds the thunk code was opened when the first table was built and is
// kept: a later table maps its code from it even when no file can be opened any more.
// (The fallbacks, for a process that never had the file, are in the mapping tests.)
TEST(FallbackCallbackTableTest, TableBuiltWhileNoFileCanBeOpenedMapsTheKeptFile) {
    EXPECT_EXIT(
        {
            vorad::test::Mapping code;
            const bool works = callTableBuiltWithoutFiles(code) == 3004;
            const bool fromFile = !code.path.empty() && code.path.rfind("/memfd:", 0) != 0 &&
                                  code.executable && !code.writable;
            std::_Exit(works && fromFile && !anyMappingWritableAndExecutable() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Under the kernel's memory-deny-write-execute policy, anonymous memory cannot be made
// executable: a table maps its code from the library's file and works, also when no
// file can be opened any more, since the file was opened once and kept.
TEST(HardenedProcessTest, TablesWorkUnderMemoryDenyWriteExecute) {
    std::string reason;
    if (!vorad::test::mdweAvailable(reason)) {
        GTEST_SKIP() << reason;
    }
    EXPECT_EXIT(
        {
            if (prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L) != 0) {
                std::_Exit(2);
            }
            void* page =
                mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            const bool enforced =
                page != MAP_FAILED && mprotect(page, 4096, PROT_READ | PROT_EXEC) != 0;
            vorad::test::Mapping code;
            const bool works = callFreshTable(code) == 3004 && !code.path.empty();
            vorad::test::Mapping kept;
            const bool keptWorks = callTableBuiltWithoutFiles(kept) == 3004;
            std::_Exit(enforced && works && keptWorks ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Several threads make, call and release thunks of one table at once.
TEST(SharedCallbackTableTest, ThreadsMakeCallAndReleaseThunksOfOneTable) {
    ObjectCallBack table;
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&table, &failures, t] {
            Target target(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                Procedure thunk = table.MakeProc(asProcedure(bindsObjectFirst), &target);
                if (thunk == nullptr ||
                    asCallable<int(int)>(thunk)(round % 1000) != (t + 1) * 1000 + round % 1000 ||
                    table.FreeProc(thunk) != nullptr) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

// WEP destroys the global table, whose block is the only thunk mapping of the process.
TEST(GlobalCallbackTableTest, WepUnmapsTheGlobalTable) {
    EXPECT_EXIT(
        {
            const bool mappedBefore = vorad::test::thunkCodeMappings().size() == 1;
            WEP(0);
            const bool goneAfter = vorad::test::thunkCodeMappings().empty();
            std::_Exit(mappedBefore && goneAfter ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
