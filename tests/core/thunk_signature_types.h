// SPDX-License-Identifier: MIT
// The argument types that thunk_signatures.cmake names, shared by the compile checks
// and the calls at the edges of the argument rules.
#ifndef VORAD_TESTS_CORE_THUNK_SIGNATURE_TYPES_H
#define VORAD_TESTS_CORE_THUNK_SIGNATURE_TYPES_H

#include "vorad/ksobject.h"

namespace vorad::test {

__extension__ typedef __int128 Int128;
using Pointer = const void*;

// An object to bind, with members to point at.
struct ThunkTarget : KsObject {
    explicit ThunkTarget(int id = 0) : id(id) {}
    int first() { return id + 1; }
    int second() { return id + 2; }
    virtual int third() { return id + 3; }
    int id;
};
using MemberFunction = int (ThunkTarget::*)();

// A class type: MakeGlobalProc refuses every one, since the registers a class travels
// in depend on its members, which it cannot see.
struct Pair {
    long first;
    long second;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_CORE_THUNK_SIGNATURE_TYPES_H
