/* SPDX-License-Identifier: MIT */
/* Thunk code for ppc64el (ELFv2). A caller reaches a thunk only through a pointer,
   so at entry r12 holds the slot's own address, as the ABI requires of every call
   through a global entry point. Each slot moves the caller's seven integer-class
   arguments r3..r9 up to r4..r10, finds its binding from r12 through r11 (a scratch
   register), loads the object into r3 and the procedure into r12, where the
   procedure's global entry expects its own address to set up its TOC pointer, and
   branches through the count register. The floating-point and vector registers, r2
   and the stack pass untouched; the caller restores its own TOC pointer after the
   call as usual. */
#include "core/thunks/thunk_layout.h"

#if !defined(__powerpc64__) || !defined(_CALL_ELF) || _CALL_ELF != 2
#error "ppc64le.S assembles for 64-bit PowerPC with the ELFv2 ABI only"
#endif

        .abiversion 2
        VORAD_THUNK_BLOCK_BEGIN(0)
        .set .Lto, VORAD_THUNK_TO_BINDING(.Lslot)
        .set .Lhigh, (.Lto + 0x8000) >> 16
        mr 10, 9
        mr 9, 8
        mr 8, 7
        mr 7, 6
        mr 6, 5
        mr 5, 4
        mr 4, 3
        addis 11, 12, .Lhigh
        addi 11, 11, .Lto - (.Lhigh << 16)
        ld 3, 0(11)
        ld 12, 8(11)
        mtctr 12
        bctr
        VORAD_THUNK_BLOCK_END(0)
