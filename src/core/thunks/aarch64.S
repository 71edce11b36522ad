/* SPDX-License-Identifier: MIT */
/* Thunk code for arm64 (AAPCS64). Each slot starts with `bti c`, so it is a valid
   target of the caller's indirect call, moves the caller's seven integer-class
   arguments x0..x6 up to x1..x7, loads the object into x0 and the procedure into x16
   from the slot's binding (PC-relative literal loads), and branches through x16, which
   carries no argument and which a procedure's own `bti c` accepts. The vector
   registers, x8 (the result address) and the stack pass untouched. */
#include "core/thunks/thunk_layout.h"

#if !defined(__aarch64__)
#error "aarch64.S assembles for arm64 only"
#endif

        VORAD_THUNK_BLOCK_BEGIN(0)
        hint #34                /* bti c */
        mov x7, x6
        mov x6, x5
        mov x5, x4
        mov x4, x3
        mov x3, x2
        mov x2, x1
        mov x1, x0
        ldr x0, .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot
        ldr x16, .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot + 8
        br x16
        VORAD_THUNK_BLOCK_END(0)

/* The thunks keep to branch target identification (each starts with `bti c`) and
   leave the return address alone, so the library keeps the BTI and PAC markings. */
        VORAD_GNU_PROPERTY_NOTE(0xc0000000 /* AARCH64_FEATURE_1_AND */, 3 /* BTI | PAC */)
