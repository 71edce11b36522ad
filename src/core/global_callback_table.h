// The library's own callback table, built at load and destroyed at unload by the
// library frame, and the two functions through which the library reaches it.
#ifndef VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
#define VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H

#include <type_traits>

#include "vorad/ksobject.h"

namespace vorad::detail {

// The most integer-class arguments of the caller that a thunk passes on.
constexpr int kThunkIntegerArguments = 5;

// MakeGlobalProc's worker: MakeProc on the global table, or null once it is gone.
ObjectCallBack::Procedure makeGlobalThunk(ObjectCallBack::Procedure entry, KsObject* object);

// Binds a member function's entry and an object in the global callback table and
// returns the thunk, or null when none can be made (also before the table is built and
// after it is destroyed). The entry is the code that receives the object first and
// then the caller's arguments: a plain function that casts the object to its class and
// calls the member on it, virtually where the member is virtual. The thunk, called with
// (args...), calls entry(object, args...).
template <typename... Args>
ObjectCallBack::Procedure MakeGlobalProc(int (*entry)(KsObject* object, Args... args),
                                         KsObject* object) {
    static_assert((std::is_scalar_v<Args> && ...), "a thunk passes scalar arguments only");
    static_assert(((std::is_floating_point_v<Args> ? 0 : 1) + ... + 0) <= kThunkIntegerArguments,
                  "a thunk passes at most five integer or pointer arguments");
    // Through the generic void (*)(), so the cast draws no cast-function-type warning.
    return makeGlobalThunk(
        reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(entry)), object);
}

// Releases a thunk from MakeGlobalProc. Returns null when it was live and is now
// released, otherwise the argument (also once the table is gone).
ObjectCallBack::Procedure FreeGlobalProc(ObjectCallBack::Procedure thunk);

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_GLOBAL_CALLBACK_TABLE_H
