// The machine code of one callback thunk and the layout of a table's thunk block.
//
// A block holds the code of every slot, kThunkCodeSize bytes apart, on pages that are
// sealed read+execute once written; after them, starting on a fresh page, one
// SlotBinding per slot on pages that stay readable and writable. Each thunk reads its
// own binding RIP-relative, so binding a slot never writes code.
#ifndef VORAD_SRC_CORE_CALLBACK_THUNK_H
#define VORAD_SRC_CORE_CALLBACK_THUNK_H

#include <cstddef>

namespace vorad::detail {

// Whether this build has a thunk encoding for its architecture; without one every
// callback table is disabled.
#if defined(__x86_64__)
constexpr bool kThunksSupported = true;
#else
constexpr bool kThunksSupported = false;
#endif

// Bytes of code per slot: the thunk proper (36 bytes) padded with int3 to keep every
// thunk 16-byte aligned.
constexpr std::size_t kThunkCodeSize = 48;

// What a thunk loads when it runs: the object it inserts and the procedure it jumps to.
struct SlotBinding {
    void* object;
    void* procedure;
};

// Writes the code of one thunk at `code`. `toBinding` is the distance in bytes from
// `code` to the thunk's SlotBinding; it must fit in 32 bits.
void writeThunkCode(unsigned char* code, std::ptrdiff_t toBinding) noexcept;

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_CALLBACK_THUNK_H
