/* SPDX-License-Identifier: MIT */
/* Thunk code for s390x. Each slot moves the caller's three integer-class arguments
   r2..r4 up to r3..r5, loads the object into r2 and the procedure into r1 from the
   slot's binding (PC-relative), and branches through r1, which carries no argument.
   A fourth argument cannot pass: it would have to move into r6, which the caller
   expects to find unchanged after the call, and a thunk that jumps cannot restore it.
   The floating-point registers and the stack pass untouched. */
#include "core/thunks/thunk_layout.h"

#if !defined(__s390x__)
#error "s390x.S assembles for s390x only"
#endif

        VORAD_THUNK_BLOCK_BEGIN(0)
        lgr %r5, %r4
        lgr %r4, %r3
        lgr %r3, %r2
        lgrl %r2, .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot
        lgrl %r1, .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot + 8
        br %r1
        VORAD_THUNK_BLOCK_END(0)
