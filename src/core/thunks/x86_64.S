/* SPDX-License-Identifier: MIT */
/* Thunk code for x86-64 (System V). Each slot moves the caller's five integer-class
   arguments up one register, from the last to the first so that none is overwritten
   before it has moved, loads the object into rdi and the procedure into r11 from the
   slot's binding, and jumps. r11 carries no argument, so rax (al: the vector-register
   count of a variadic call), the vector registers and the stack reach the procedure
   exactly as the caller left them. */
#include "core/thunks/thunk_layout.h"

#if !defined(__x86_64__)
#error "x86_64.S assembles for x86-64 only"
#endif

        VORAD_THUNK_BLOCK_BEGIN(0xcc)
        endbr64
        movq %r8, %r9
        movq %rcx, %r8
        movq %rdx, %rcx
        movq %rsi, %rdx
        movq %rdi, %rsi
        movq .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot(%rip), %rdi
        movq .Lblock + VORAD_THUNK_CODE_BYTES + VORAD_THUNK_BINDING_BYTES * .Lslot + 8(%rip), %r11
        jmpq *%r11
        VORAD_THUNK_BLOCK_END(0xcc)

/* The thunks keep to indirect branch tracking (each starts with endbr64) and to the
   shadow stack (they neither call nor return), so the library keeps both markings. */
        VORAD_GNU_PROPERTY_NOTE(0xc0000002 /* X86_FEATURE_1_AND */, 3 /* IBT | SHSTK */)
