// SPDX-License-Identifier: MIT
// The library's own callback table, built at load and destroyed at unload by the
// library frame, and the two functions through which the library reaches it.
#ifndef VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
#define VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/callback_thunk.h"
#include "core/thunk_arguments.h"
#include "vorad/ksobject.h"

namespace vorad::detail {

// A pointer to a member function as the Itanium C++ ABI lays it out (g++ and clang on
// Linux). `ptr` is the function's address or, for a virtual function, tells the byte
// offset of its slot in the vtable; `adj` tells what to add to the object's address to
// give the `this` the function expects, whose first word points at the vtable to look
// in. Generic form (x86-64, ppc64el, s390x, riscv64): a virtual `ptr` is 1 + the
// offset, and `adj` is the adjustment. ARM form (arm64), where a function address may
// be odd: `ptr` is the offset itself, and `adj` is twice the adjustment, plus 1 for a
// virtual function.
struct MemberFunctionPointer {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
};

// A member-function pointer taken apart: the `this` adjustment, and either the code
// address or the vtable offset of the function.
struct DecodedMember {
    std::ptrdiff_t adjustment;
    bool isVirtual;
    std::uintptr_t addressOrOffset;
};

constexpr DecodedMember decodeMember(MemberFunctionPointer member) noexcept {
#if defined(__aarch64__) || defined(__arm__)
    return {member.adj >> 1, (member.adj & 1) != 0, member.ptr};
#else
    const bool isVirtual = (member.ptr & 1) != 0;
    return {member.adj, isVirtual, isVirtual ? member.ptr - 1 : member.ptr};
#endif
}

// MakeGlobalProc's worker: resolves `member` for `object` to its code and `this`,
// and binds the two with MakeProc on the global table; null once the table is gone.
ObjectCallBack::Procedure makeGlobalMemberThunk(MemberFunctionPointer member, void* object);

// Binds a member function of `object` in the global callback table and returns the
// thunk, or null when none can be made (also before the table is built and after it is
// destroyed). The thunk, called with (args...), calls (object->*member)(args...)
// without a dispatch of its own: a virtual member is resolved here, once, to the
// overrider of `object`'s dynamic type, which must therefore stay as it is while the
// thunk is live. A signature that the thunk argument rules of ksobject.h refuse on the
// target architecture does not compile (thunk_arguments.h works them out); nor does one
// with a class-type parameter, whose registers depend on members this cannot see.
template <typename Class, typename... Args>
ObjectCallBack::Procedure MakeGlobalProc(int (Class::*member)(Args...), Class* object) {
    static_assert(std::is_base_of_v<KsObject, Class>, "a thunk binds library objects only");
    static_assert(thunkCarriesArguments<Args...>(),
                  "a thunk cannot carry this signature on this architecture (see ksobject.h)");
    static_assert(sizeof member == sizeof(MemberFunctionPointer),
                  "member-function pointers are not laid out as the Itanium C++ ABI does");
    MemberFunctionPointer raw;
    std::memcpy(&raw, &member, sizeof raw);
    return makeGlobalMemberThunk(raw, object);
}

// Releases a thunk from MakeGlobalProc. Returns null when it was live and is now
// released, otherwise the argument (also once the table is gone).
ObjectCallBack::Procedure FreeGlobalProc(ObjectCallBack::Procedure thunk);

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
