// SPDX-License-Identifier: MIT
// Compiles MakeGlobalProc for every signature at the edge of this architecture's thunk
// argument rules that a thunk carries: its compile-time check must accept them all.
#include "core/global_callback_table.h"
#include "thunk_signature_types.h"

namespace {

using namespace vorad::test;

#define VORAD_THUNK_SIGNATURE(name, entry, ...) \
    struct name : KsObject {                    \
        int call(__VA_ARGS__) { return 0; }     \
    };
#include "thunk_accepted_signatures.inc"
#undef VORAD_THUNK_SIGNATURE

// Never called: compiling it is the check.
[[maybe_unused]] void bindEveryAcceptedSignature() {
#define VORAD_THUNK_SIGNATURE(name, entry, ...)                    \
    {                                                              \
        name object;                                               \
        (void)vorad::detail::MakeGlobalProc(&name::call, &object); \
    }
#include "thunk_accepted_signatures.inc"
#undef VORAD_THUNK_SIGNATURE
}

}  // namespace
