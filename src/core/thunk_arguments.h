// SPDX-License-Identifier: MIT
// Which caller signatures a thunk carries, worked out at compile time for the target
// architecture.
//
// A thunk moves the caller's integer argument registers up by one, puts the object in
// the first, and jumps: floating-point registers and the stack stay as the caller left
// them. A signature passes when every argument of the caller, after that move, sits
// exactly where the procedure (object, arguments...) looks for it. thunkCarries()
// lays out both argument lists by the architecture's calling convention and compares
// them, so the rules of ksobject.h follow from the layouts here, not from a count.
#ifndef VORAD_SRC_CORE_THUNK_ARGUMENTS_H
#define VORAD_SRC_CORE_THUNK_ARGUMENTS_H

#include <cstddef>
#include <type_traits>

namespace vorad::detail {

__extension__ typedef __int128 SignedInt128;
__extension__ typedef unsigned __int128 UnsignedInt128;

// How the calling conventions tell argument types apart.
enum class ArgumentKind : unsigned char {
    Word,            // integer, pointer, enumeration, nullptr_t, pointer to data member
    Int128,          // __int128: two words, aligned to 16
    MemberFunction,  // pointer to member function: a struct of two words, aligned to 8
    Float,
    Double,
    LongDouble,
    Unsupported,  // class types and anything else: their layout is not known here
};

template <typename T>
constexpr ArgumentKind argumentKindOf() noexcept {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, SignedInt128> || std::is_same_v<U, UnsignedInt128>) {
        return ArgumentKind::Int128;
    } else if constexpr (std::is_member_function_pointer_v<U>) {
        return sizeof(U) == 2 * sizeof(void*) ? ArgumentKind::MemberFunction
                                              : ArgumentKind::Unsupported;
    } else if constexpr (std::is_same_v<U, float>) {
        return ArgumentKind::Float;
    } else if constexpr (std::is_same_v<U, double>) {
        return ArgumentKind::Double;
    } else if constexpr (std::is_same_v<U, long double>) {
        return ArgumentKind::LongDouble;
    } else if constexpr (std::is_scalar_v<U> && sizeof(U) <= sizeof(void*)) {
        return ArgumentKind::Word;
    } else {
        return ArgumentKind::Unsupported;
    }
}

// Where one argument travels.
struct ArgumentPlace {
    enum Where : unsigned char { IntegerRegister, RealRegister, Stack, Split, Nowhere };
    Where where;
    int index;  // first register; on the stack its byte offset (ppc64el: its position)
    int count;  // registers taken

    constexpr bool operator==(const ArgumentPlace& other) const noexcept {
        return where == other.where && index == other.index && count == other.count;
    }
};

// Lays out one argument list in order, as the target's calling convention does.
class ArgumentLayout {
  public:
    constexpr ArgumentPlace place(ArgumentKind kind) noexcept;

  private:
    constexpr ArgumentPlace integers(int words, int alignment) noexcept;
    constexpr ArgumentPlace stack(int bytes, int alignment) noexcept;
    constexpr ArgumentPlace real(int registers) noexcept;
#if defined(__powerpc64__)
    // A floating-point argument that also takes `words` positions.
    constexpr ArgumentPlace positionedReal(int registers, int words) noexcept;
#endif

    int nextInteger = 0;  // next integer register (ppc64el: next doubleword position)
    int nextReal = 0;     // next floating-point register
    int nextStack = 0;    // next byte of the stack argument area
};

// The argument registers of a calling convention, and how many integer ones the thunk
// moves up.
struct ArgumentRegisters {
    int integer;
    int real;
    int moved;
};

#if defined(__x86_64__)
inline constexpr ArgumentRegisters kArgumentRegisters{6, 8, 5};  // rdi..r9, xmm0..7; rdi..r8
#elif defined(__aarch64__)
inline constexpr ArgumentRegisters kArgumentRegisters{8, 8, 7};  // x0..x7, v0..v7; x0..x6
#elif defined(__powerpc64__)
// r3..r10 for the first eight doubleword positions, f1..f13; r3..r9.
inline constexpr ArgumentRegisters kArgumentRegisters{8, 13, 7};
#elif defined(__s390x__)
// r2..r6, f0/f2/f4/f6; r2..r4, since r6 belongs to the caller.
inline constexpr ArgumentRegisters kArgumentRegisters{5, 4, 3};
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr ArgumentRegisters kArgumentRegisters{8, 8, 7};  // a0..a7, fa0..fa7; a0..a6
#else
inline constexpr ArgumentRegisters kArgumentRegisters{0, 0, 0};  // no thunk code
#endif
inline constexpr int kIntegerArgumentRegisters = kArgumentRegisters.integer;
inline constexpr int kRealArgumentRegisters = kArgumentRegisters.real;
inline constexpr int kMovedIntegerRegisters = kArgumentRegisters.moved;

constexpr ArgumentPlace ArgumentLayout::stack(int bytes, int alignment) noexcept {
    nextStack = (nextStack + alignment - 1) / alignment * alignment;
    const ArgumentPlace place{ArgumentPlace::Stack, nextStack, 0};
    nextStack += (bytes + 7) / 8 * 8;
    return place;
}

constexpr ArgumentPlace ArgumentLayout::real(int registers) noexcept {
    const ArgumentPlace place{ArgumentPlace::RealRegister, nextReal, registers};
    nextReal += registers;
    return place;
}

#if defined(__powerpc64__)
// ELFv2: every argument takes doubleword positions in the parameter save area, in
// order; the first eight positions travel in r3..r10 instead. Floating-point arguments
// go to f1..f13 and still take their positions; beyond f13 they sit in the save area.
// Past position 8 an argument's place is fixed by its position, which the thunk shifts,
// so it can never match: it is given its position, which differs between the lists.
constexpr ArgumentPlace ArgumentLayout::integers(int words, int) noexcept {
    const int first = nextInteger;
    nextInteger += words;
    if (nextInteger <= kIntegerArgumentRegisters) {
        return {ArgumentPlace::IntegerRegister, first, words};
    }
    return {first < kIntegerArgumentRegisters ? ArgumentPlace::Split : ArgumentPlace::Stack, first,
            words};
}

constexpr ArgumentPlace ArgumentLayout::positionedReal(int registers, int words) noexcept {
    const int position = nextInteger;
    nextInteger += words;
    if (nextReal + registers <= kRealArgumentRegisters) {
        return real(registers);
    }
    nextReal = kRealArgumentRegisters;
    return {ArgumentPlace::Stack, position, words};
}

constexpr ArgumentPlace ArgumentLayout::place(ArgumentKind kind) noexcept {
    switch (kind) {
        case ArgumentKind::Word:
            return integers(1, 8);
        case ArgumentKind::Int128:
        case ArgumentKind::MemberFunction:
            return integers(2, 8);
        case ArgumentKind::Float:
        case ArgumentKind::Double:
            return positionedReal(1, 1);
        case ArgumentKind::LongDouble:
#if __LDBL_MANT_DIG__ == 106
            return positionedReal(2, 2);  // IBM double-double: a pair of f registers
#elif __LDBL_MANT_DIG__ == 53
            return positionedReal(1, 1);
#else
            return {ArgumentPlace::Nowhere, 0, 0};  // IEEE quad: vector registers, not modelled
#endif
        default:
            return {ArgumentPlace::Nowhere, 0, 0};
    }
}
#else
// Whether a two-word argument that finds one integer register left is split across it
// and the stack: riscv64 does so by its ABI, and clang before 18 does so with an
// __int128 on x86-64, against the ABI (which puts it whole on the stack, as g++ does).
constexpr bool splitsAcrossLastRegister([[maybe_unused]] int alignment) noexcept {
#if defined(__riscv)
    return true;
#elif defined(__x86_64__) && defined(__clang__) && __clang_major__ < 18
    return alignment == 16;
#else
    return false;
#endif
}

// The other conventions: integer-class arguments take the next integer registers; one
// that does not fit goes to the stack (riscv64 splits a two-word one across the last
// register and the stack; arm64 then puts every later one on the stack too).
constexpr ArgumentPlace ArgumentLayout::integers(int words, int alignment) noexcept {
#if defined(__aarch64__)
    if (alignment == 16) {
        nextInteger += nextInteger % 2;  // a 16-byte-aligned value starts at an even register
    }
#endif
    if (nextInteger + words <= kIntegerArgumentRegisters) {
        const ArgumentPlace place{ArgumentPlace::IntegerRegister, nextInteger, words};
        nextInteger += words;
        return place;
    }
    if (nextInteger < kIntegerArgumentRegisters && splitsAcrossLastRegister(alignment)) {
        nextInteger = kIntegerArgumentRegisters;
        stack(8, 8);
        return {ArgumentPlace::Split, 0, 0};
    }
#if defined(__aarch64__)
    nextInteger = kIntegerArgumentRegisters;
#endif
    return stack(8 * words, alignment);
}

constexpr ArgumentPlace ArgumentLayout::place(ArgumentKind kind) noexcept {
    switch (kind) {
        case ArgumentKind::Word:
            return integers(1, 8);
#if defined(__s390x__)
        // Anything wider than a doubleword is passed by reference: a pointer in its place.
        case ArgumentKind::Int128:
        case ArgumentKind::MemberFunction:
        case ArgumentKind::LongDouble:
            return integers(1, 8);
#else
        case ArgumentKind::Int128:
            return integers(2, 16);
        case ArgumentKind::MemberFunction:
            return integers(2, 8);
#endif
#if defined(__x86_64__)
        case ArgumentKind::LongDouble:  // the x87 type is always passed in memory
            return stack(16, 16);
#elif defined(__riscv)
        case ArgumentKind::LongDouble:  // IEEE quad is wider than the FP registers
            return integers(2, 16);
#elif defined(__aarch64__)
        case ArgumentKind::LongDouble:
            if (nextReal < kRealArgumentRegisters) {
                return real(1);
            }
            return stack(16, 16);
#endif
        case ArgumentKind::Float:
        case ArgumentKind::Double:
            if (nextReal < kRealArgumentRegisters) {
                return real(1);
            }
#if defined(__riscv)
            return integers(1, 8);  // past fa7 by the integer convention
#else
            nextReal = kRealArgumentRegisters;
            return stack(8, 8);
#endif
        default:
            return {ArgumentPlace::Nowhere, 0, 0};
    }
}
#endif

// Whether a caller's argument at `caller` reaches the procedure at `callee` through
// the thunk: integer registers move up by one (only those the thunk moves), all else
// stays.
constexpr bool thunkMoves(ArgumentPlace caller, ArgumentPlace callee) noexcept {
    switch (caller.where) {
        case ArgumentPlace::IntegerRegister:
            return callee.where == ArgumentPlace::IntegerRegister && callee.count == caller.count &&
                   callee.index == caller.index + 1 &&
                   caller.index + caller.count <= kMovedIntegerRegisters;
        case ArgumentPlace::RealRegister:
        case ArgumentPlace::Stack:
            return callee == caller;
        default:
            return false;
    }
}

// Whether a thunk carries a call with the `count` arguments of `kinds`, in order, to a
// procedure that takes the object pointer ahead of them.
constexpr bool thunkCarries(const ArgumentKind* kinds, std::size_t count) noexcept {
    ArgumentLayout caller;
    ArgumentLayout callee;
    callee.place(ArgumentKind::Word);
    for (std::size_t i = 0; i < count; ++i) {
        if (kinds[i] == ArgumentKind::Unsupported) {
            return false;
        }
        // Without thunk code every table is disabled and no thunk is ever called.
        if (kMovedIntegerRegisters != 0 &&
            !thunkMoves(caller.place(kinds[i]), callee.place(kinds[i]))) {
            return false;
        }
    }
    return true;
}

// The same for a parameter list given as types.
template <typename... Args>
constexpr bool thunkCarriesArguments() noexcept {
    // One kind more than there are arguments, so that the array is never empty.
    const ArgumentKind kinds[] = {argumentKindOf<Args>()..., ArgumentKind::Word};
    return thunkCarries(kinds, sizeof...(Args));
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_THUNK_ARGUMENTS_H
