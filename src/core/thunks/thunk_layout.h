// SPDX-License-Identifier: MIT
/* The layout every architecture's thunk code shares, for the assembly files and the
   table alike. A block holds THUNK_SLOTS slots of code, THUNK_SLOT_CODE_BYTES apart,
   padded to THUNK_CODE_BYTES; the thunk of slot k reads its binding (object, then
   procedure) from THUNK_CODE_BYTES + THUNK_BINDING_BYTES * k bytes after the start of
   the block. THUNK_CODE_BYTES is a multiple of 64 KiB, so the block starts and ends on
   a page boundary for every page size Linux uses on these architectures (4, 16 or
   64 KiB). */
#ifndef VORAD_SRC_CORE_THUNKS_THUNK_LAYOUT_H
#define VORAD_SRC_CORE_THUNKS_THUNK_LAYOUT_H

#define VORAD_THUNK_SLOTS 1892
#define VORAD_THUNK_SLOT_CODE_BYTES 64
#define VORAD_THUNK_CODE_ALIGN_LOG2 16
#define VORAD_THUNK_CODE_BYTES 131072
#define VORAD_THUNK_BINDING_BYTES 16

/* The distance from the start of slot k's code to its binding. */
#define VORAD_THUNK_TO_BINDING(k) \
    (VORAD_THUNK_CODE_BYTES + ((VORAD_THUNK_BINDING_BYTES - VORAD_THUNK_SLOT_CODE_BYTES) * (k)))

#if defined(__ASSEMBLER__)
/* Assembler statements, kept as written. */
/* clang-format off */
/* Opens the block: the hidden, page-aligned symbol vorad_thunk_code (also .Lblock),
   then a repetition over the slots with .Lslot counting from 0. `fill` pads with an
   instruction that traps. */
#define VORAD_THUNK_BLOCK_BEGIN(fill)                                      \
    .section .text.vorad_thunks, "ax", %progbits;                          \
    .p2align VORAD_THUNK_CODE_ALIGN_LOG2, fill;                            \
    .globl vorad_thunk_code;                                               \
    .hidden vorad_thunk_code;                                              \
    .type vorad_thunk_code, %object;                                       \
    vorad_thunk_code:;                                                     \
    .Lblock:;                                                              \
    .set .Lslot, 0;                                                        \
    .rept VORAD_THUNK_SLOTS

/* Closes a slot and the block: each slot is padded to its 64 bytes, the block to its
   full size; the stack stays non-executable. */
#define VORAD_THUNK_BLOCK_END(fill)                                        \
    .p2align 6, fill;                                                      \
    .set .Lslot, .Lslot + 1;                                               \
    .endr;                                                                 \
    .p2align VORAD_THUNK_CODE_ALIGN_LOG2, fill;                            \
    .size vorad_thunk_code, . - vorad_thunk_code;                          \
    .section .note.GNU-stack, "", %progbits

/* A GNU property note that marks the object as keeping to the control-flow
   protection features `features` of property `type`. */
#define VORAD_GNU_PROPERTY_NOTE(type, features)                            \
    .section .note.gnu.property, "a", %note;                               \
    .p2align 3;                                                            \
    .long 4;                                                               \
    .long 16;                                                              \
    .long 5; /* NT_GNU_PROPERTY_TYPE_0 */                                  \
    .asciz "GNU";                                                          \
    .long type;                                                            \
    .long 4;                                                               \
    .long features;                                                        \
    .p2align 3
/* clang-format on */
#endif

#endif /* VORAD_SRC_CORE_THUNKS_THUNK_LAYOUT_H */
