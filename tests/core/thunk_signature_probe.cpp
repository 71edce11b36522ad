// SPDX-License-Identifier: MIT
// Binds a member function whose parameters are VORAD_SIGNATURE_ARGUMENTS with
// MakeGlobalProc. Compiled by expect_thunk_signature.cmake, which expects the check to
// refuse a signature past the edge of the argument rules and to accept one inside.
#include "core/global_callback_table.h"
#include "thunk_signature_types.h"

using namespace vorad::test;

struct Bound : KsObject {
    int call(VORAD_SIGNATURE_ARGUMENTS) { return 0; }
};

void bindTheSignature(Bound* object);
void bindTheSignature(Bound* object) {
    (void)vorad::detail::MakeGlobalProc(&Bound::call, object);
}
