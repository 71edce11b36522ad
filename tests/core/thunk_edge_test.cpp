// SPDX-License-Identifier: MIT
// Calls through a thunk at each edge of this architecture's argument rules (ksobject.h):
// every signature of thunk_signatures.cmake that a thunk carries, and the last variadic
// calls it carries, each with a value of its own in every argument.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "procedure_cast.h"
#include "thunk_signature_types.h"
#include "vorad/vorad.h"

namespace {

using namespace vorad::test;
using Procedure = ObjectCallBack::Procedure;
__extension__ typedef unsigned __int128 UnsignedInt128;

// A value for the argument at `position` that differs from its neighbours' in every
// part a register or stack slot carries.
template <typename T>
T sampleValue(std::size_t position) {
    const auto n = static_cast<long>(position) + 1;
    if constexpr (std::is_same_v<T, Int128>) {
        return static_cast<Int128>((static_cast<UnsignedInt128>(n) << 64) | 0xF123456789ABCDEFULL);
    } else if constexpr (std::is_same_v<T, MemberFunction>) {
        const MemberFunction members[] = {&ThunkTarget::first, &ThunkTarget::second,
                                          &ThunkTarget::third};
        return members[position % 3];
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(std::uintptr_t{0xFEDC000000000000} | (position * 0x1111));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(n % 2 == 0 ? n : -n) / static_cast<T>(3);
    } else {
        return static_cast<T>(0x8123456789ABCDEFULL * static_cast<unsigned long>(n) + position);
    }
}

// Records what a procedure bound for the signature (Args...) receives.
template <typename... Args>
struct Recorder {
    static int record(KsObject* object, Args... values) {
        Recorder::object = object;
        Recorder::values = std::tuple<Args...>(values...);
        return static_cast<int>(sizeof...(Args));
    }
    static inline KsObject* object = nullptr;
    static inline std::tuple<Args...> values{};
};

template <typename T>
void expectSameArgument(std::size_t position, const T& received, const T& sent) {
    EXPECT_TRUE(received == sent) << "argument " << position + 1 << " differs";
}

template <typename... Args, std::size_t... I>
void expectCarried(std::index_sequence<I...>) {
    ObjectCallBack table;
    ThunkTarget target(7);
    Procedure thunk = table.MakeProc(asProcedure(&Recorder<Args...>::record), &target);
    ASSERT_NE(thunk, nullptr);
    const std::tuple<Args...> sent(sampleValue<Args>(I)...);
    EXPECT_EQ(asCallable<int(Args...)>(thunk)(std::get<I>(sent)...),
              static_cast<int>(sizeof...(Args)));
    EXPECT_EQ(Recorder<Args...>::object, &target);
    (expectSameArgument(I, std::get<I>(Recorder<Args...>::values), std::get<I>(sent)), ...);
    EXPECT_EQ(table.FreeProc(thunk), nullptr);
}

template <typename... Args>
void expectCarried() {
    expectCarried<Args...>(std::index_sequence_for<Args...>{});
}

#define VORAD_THUNK_SIGNATURE(name, entry, ...) \
    TEST(ThunkEdgeTest, name) {                 \
        SCOPED_TRACE("(" entry ")");            \
        expectCarried<__VA_ARGS__>();           \
    }
#include "thunk_accepted_signatures.inc"
#undef VORAD_THUNK_SIGNATURE

// One argument of a variadic call: its kind ('l' long, 'd' double, 'L' long double)
// and its value.
struct VariadicArgument {
    char kind;
    long integer;
    double real;
    long double extended;

    bool operator==(const VariadicArgument& other) const {
        return kind == other.kind && integer == other.integer && real == other.real &&
               extended == other.extended;
    }
};

thread_local std::vector<VariadicArgument> variadicReceived;
thread_local KsObject* variadicObject = nullptr;

// Reads the arguments that `kinds` names, in order, with va_arg.
int recordVariadic(KsObject* object, const char* kinds, ...) {
    variadicObject = object;
    variadicReceived.clear();
    std::va_list args;
    va_start(args, kinds);
    for (const char* kind = kinds; *kind != '\0'; ++kind) {
        VariadicArgument argument{*kind, 0, 0, 0};
        if (*kind == 'l') {
            argument.integer = va_arg(args, long);
        } else if (*kind == 'd') {
            argument.real = va_arg(args, double);
        } else {
            argument.extended = va_arg(args, long double);
        }
        variadicReceived.push_back(argument);
    }
    va_end(args);
    return static_cast<int>(variadicReceived.size());
}

template <typename T>
VariadicArgument variadicArgument(T value) {
    if constexpr (std::is_same_v<T, long>) {
        return {'l', value, 0, 0};
    } else if constexpr (std::is_same_v<T, double>) {
        return {'d', 0, value, 0};
    } else {
        return {'L', 0, 0, value};
    }
}

template <typename T>
char variadicKind() {
    return std::is_same_v<T, long> ? 'l' : std::is_same_v<T, double> ? 'd' : 'L';
}

// Calls recordVariadic through a thunk with values of the types Args, unnamed.
template <typename... Args, std::size_t... I>
void expectVariadicCarried(std::index_sequence<I...>) {
    ObjectCallBack table;
    ThunkTarget target(3);
    Procedure thunk = table.MakeProc(asProcedure(recordVariadic), &target);
    ASSERT_NE(thunk, nullptr);
    const std::string kinds = {variadicKind<Args>()...};
    SCOPED_TRACE("(const char*, ...) with \"" + kinds + "\"");
    const std::tuple<Args...> sent(sampleValue<Args>(I + 1)...);
    using Call = int(const char*, ...);
    EXPECT_EQ(asCallable<Call>(thunk)(kinds.c_str(), std::get<I>(sent)...),
              static_cast<int>(sizeof...(Args)));
    EXPECT_EQ(variadicObject, &target);
    const std::vector<VariadicArgument> expected = {variadicArgument(std::get<I>(sent))...};
    ASSERT_EQ(variadicReceived.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(variadicReceived[i] == expected[i]) << "unnamed argument " << i + 1;
    }
    EXPECT_EQ(table.FreeProc(thunk), nullptr);
}

template <typename... Args>
void expectVariadicCarried() {
    expectVariadicCarried<Args...>(std::index_sequence_for<Args...>{});
}

using L = long;
using D = double;
using X = long double;

// The last variadic calls the rules accept: every integer register the thunk moves in
// use, and floating-point arguments in registers and past them.
TEST(ThunkEdgeTest, CarriesTheLastAcceptedVariadicCall) {
#if defined(__x86_64__)
    // 5 integer-class; 10 doubles (8 in xmm, 2 on the stack); long doubles on the stack.
    expectVariadicCarried<L, D, X, L, D, D, D, L, D, D, D, D, X, D, D, L>();
#elif defined(__aarch64__)
    // 7 integer-class; 12 floating-point (8 in v0..v7, 4 on the stack).
    expectVariadicCarried<L, D, X, L, D, D, L, D, D, L, D, D, X, D, L, D, L>();
#elif defined(__powerpc64__)
    // Seven doubleword positions, unnamed doubles and long doubles taking theirs.
    expectVariadicCarried<D, X, D, L, D>();
    expectVariadicCarried<D, D, D, D, D, D>();
#elif defined(__s390x__)
    // 3 integer-class (a long double passes by reference); 6 doubles (4 in registers).
    expectVariadicCarried<L, X>();
    expectVariadicCarried<L, D, D, D, D, D, D, L>();
#elif defined(__riscv)
    // Unnamed doubles travel in a1..a6 like integers.
    expectVariadicCarried<D, D, D, L, D, D>();
#endif
}

}  // namespace
