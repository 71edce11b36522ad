// SPDX-License-Identifier: MIT
// The layout of a table's thunk block and what each architecture's thunk code passes.
//
// The code of every slot is assembled into the library (src/core/thunks/<arch>.S) as
// one page-aligned block of kThunkCodeBytes. A table maps its own copy of that block
// read+execute and puts one SlotBinding per slot on read+write pages right after it;
// each thunk reads its own binding PC-relative, so binding a slot never writes code.
#ifndef VORAD_SRC_CORE_CALLBACK_THUNK_H
#define VORAD_SRC_CORE_CALLBACK_THUNK_H

#include <cstddef>

#include "core/thunks/thunk_layout.h"
#include "vorad/ksobject.h"

namespace vorad::detail {

// Whether this build has thunk code for its architecture (the build defines
// VORAD_THUNK_CODE when it assembles one); without it every callback table is disabled.
#if defined(VORAD_THUNK_CODE)
constexpr bool kThunksSupported = true;
#else
constexpr bool kThunksSupported = false;
#endif

constexpr std::size_t kThunkSlotCodeBytes = VORAD_THUNK_SLOT_CODE_BYTES;
constexpr std::size_t kThunkCodeBytes = VORAD_THUNK_CODE_BYTES;

// What a thunk loads when it runs: the object it inserts and the procedure it jumps to.
struct SlotBinding {
    void* object;
    void* procedure;
};

static_assert(VORAD_THUNK_SLOTS == ObjectCallBack::kSlotCount);
static_assert(sizeof(SlotBinding) == VORAD_THUNK_BINDING_BYTES);
static_assert(kThunkCodeBytes % (std::size_t{1} << VORAD_THUNK_CODE_ALIGN_LOG2) == 0);
static_assert(kThunkCodeBytes >= ObjectCallBack::kSlotCount * kThunkSlotCodeBytes);
static_assert(kThunkCodeBytes - (std::size_t{1} << VORAD_THUNK_CODE_ALIGN_LOG2) <
                  ObjectCallBack::kSlotCount * kThunkSlotCodeBytes,
              "the block is padded to the next 64 KiB and no further");

#if defined(VORAD_THUNK_CODE)
// The block of slot code in the library's own text (kThunkCodeBytes, page-aligned).
extern "C" __attribute__((visibility("hidden"))) const unsigned char vorad_thunk_code[];
#endif

// The library's copy of the slot code, or null where there is none.
inline const unsigned char* thunkCode() noexcept {
#if defined(VORAD_THUNK_CODE)
    return vorad_thunk_code;
#else
    return nullptr;
#endif
}

}  // namespace vorad::detail

#endif  // VORAD_SRC_CORE_CALLBACK_THUNK_H
