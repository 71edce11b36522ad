// The library's own callback table, built at load and destroyed at unload by the
// library frame, and the two functions through which the library reaches it.
#ifndef VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
#define VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vorad/ksobject.h"

namespace vorad::detail {

// The most integer-class arguments of the caller that a thunk passes on.
constexpr int kThunkIntegerArguments = 5;

// A pointer to a member function as the Itanium C++ ABI lays it out on x86-64 (g++ and
// clang on Linux; the only target with thunks): `ptr` is the function's address, or,
// for a virtual function, 1 + the byte offset of its slot in the vtable; `adj` is added
// to the object's address to give the `this` the function expects, whose first word
// points at the vtable to look in.
struct MemberFunctionPointer {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
};

// MakeGlobalProc's worker: resolves `member` for `object` to its code and `this`,
// and binds the two with MakeProc on the global table; null once the table is gone.
ObjectCallBack::Procedure makeGlobalMemberThunk(MemberFunctionPointer member, void* object);

// Binds a member function of `object` in the global callback table and returns the
// thunk, or null when none can be made (also before the table is built and after it is
// destroyed). The thunk, called with (args...), calls (object->*member)(args...)
// without a dispatch of its own: a virtual member is resolved here, once, to the
// overrider of `object`'s dynamic type, which must therefore stay as it is while the
// thunk is live.
template <typename Class, typename... Args>
ObjectCallBack::Procedure MakeGlobalProc(int (Class::*member)(Args...), Class* object) {
    static_assert(std::is_base_of_v<KsObject, Class>, "a thunk binds library objects only");
    static_assert((std::is_scalar_v<Args> && ...), "a thunk passes scalar arguments only");
    static_assert(((std::is_floating_point_v<Args> ? 0 : 1) + ... + 0) <= kThunkIntegerArguments,
                  "a thunk passes at most five integer or pointer arguments");
    static_assert(sizeof member == sizeof(MemberFunctionPointer),
                  "member-function pointers are not laid out as on x86-64 Linux");
    MemberFunctionPointer raw;
    std::memcpy(&raw, &member, sizeof raw);
    return makeGlobalMemberThunk(raw, object);
}

// Releases a thunk from MakeGlobalProc. Returns null when it was live and is now
// released, otherwise the argument (also once the table is gone).
ObjectCallBack::Procedure FreeGlobalProc(ObjectCallBack::Procedure thunk);

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
