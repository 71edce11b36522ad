/* SPDX-License-Identifier: MIT */
/* Thunk code for riscv64 (LP64D). Each slot finds its binding PC-relative through t1,
   moves the caller's seven integer-class arguments a0..a6 up to a1..a7, loads the
   object into a0 and the procedure into t1, and jumps through t1, which carries no
   argument. The floating-point registers and the stack pass untouched. The
   displacements are plain numbers and linker relaxation is off, so the linker can
   neither change nor move this code. */
#include "core/thunks/thunk_layout.h"

#if !defined(__riscv) || __riscv_xlen != 64
#error "riscv64.S assembles for 64-bit RISC-V only"
#endif

        .option norelax
        .option norvc
        VORAD_THUNK_BLOCK_BEGIN(0)
        .set .Lto, VORAD_THUNK_TO_BINDING(.Lslot)
        .set .Lhigh, (.Lto + 0x800) >> 12
        auipc t1, .Lhigh
        addi t1, t1, .Lto - (.Lhigh << 12)
        mv a7, a6
        mv a6, a5
        mv a5, a4
        mv a4, a3
        mv a3, a2
        mv a2, a1
        mv a1, a0
        ld a0, 0(t1)
        ld t1, 8(t1)
        jr t1
        VORAD_THUNK_BLOCK_END(0)
