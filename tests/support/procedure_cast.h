// SPDX-License-Identifier: MIT
// Casts between a procedure of any type and the callback table's untyped Procedure.
#ifndef VORAD_TESTS_SUPPORT_PROCEDURE_CAST_H
#define VORAD_TESTS_SUPPORT_PROCEDURE_CAST_H

#include "vorad/ksobject.h"

namespace vorad::test {

// Casting through void (*)() keeps g++'s -Wcast-function-type quiet.
template <typename Function>
ObjectCallBack::Procedure asProcedure(Function* function) {
    return reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<void (*)()>(function));
}

template <typename Function>
Function* asCallable(ObjectCallBack::Procedure thunk) {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(thunk));
}

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_PROCEDURE_CAST_H
