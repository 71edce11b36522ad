// SPDX-License-Identifier: MIT
#include "core/global_callback_table.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/callback_thunk.h"
#include "core/library_frame.h"

namespace vorad::detail {
namespace {

// The table lives in static storage that needs no construction of its own, so it
// depends on no other static initialisation: it can be built at load, or on first use
// from a client's static constructor, whichever comes first.
alignas(ObjectCallBack) unsigned char tableStorage[sizeof(ObjectCallBack)];

// Points into tableStorage while the table exists, null before and after.
std::atomic<ObjectCallBack*> globalCallBackTable{nullptr};

// Held while the table is built or destroyed. A std::mutex is constant-initialised
// and has nothing to destroy, so it is ready before any static constructor runs.
std::mutex lifecycleLock;

// The table, built on first use; null once unloading has begun.
ObjectCallBack* globalTable() {
    ObjectCallBack* table = globalCallBackTable.load(std::memory_order_acquire);
    if (table != nullptr) {
        return table;
    }
    buildGlobalCallBackTable();
    return globalCallBackTable.load(std::memory_order_acquire);
}

}  // namespace

void buildGlobalCallBackTable() {
    std::lock_guard<std::mutex> guard(lifecycleLock);
    if (globalCallBackTable.load(std::memory_order_relaxed) == nullptr && !unloadHasBegun()) {
        globalCallBackTable.store(::new (tableStorage) ObjectCallBack, std::memory_order_release);
    }
}

void destroyGlobalCallBackTable() {
    std::lock_guard<std::mutex> guard(lifecycleLock);
    ObjectCallBack* table = globalCallBackTable.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr) {
        table->~ObjectCallBack();
    }
}

ObjectCallBack::Procedure makeGlobalMemberThunk(MemberFunctionPointer member, void* object) {
    if (!kThunksSupported) {
        return nullptr;  // the layout is only known where there are thunks
    }
    ObjectCallBack* table = globalTable();
    if (table == nullptr) {
        return nullptr;
    }
    const DecodedMember decoded = decodeMember(member);
    unsigned char* self = static_cast<unsigned char*>(object) + decoded.adjustment;
    std::uintptr_t code = decoded.addressOrOffset;
    if (decoded.isVirtual) {
        const unsigned char* vtable;
        std::memcpy(&vtable, self, sizeof vtable);
        std::memcpy(&code, vtable + decoded.addressOrOffset, sizeof code);
    }
    // MakeProc only stores the object; `self` is the subobject the code expects.
    return table->MakeProc(reinterpret_cast<ObjectCallBack::Procedure>(code),
                           reinterpret_cast<KsObject*>(self));
}

ObjectCallBack::Procedure FreeGlobalProc(ObjectCallBack::Procedure thunk) {
    ObjectCallBack* table = globalCallBackTable.load(std::memory_order_acquire);
    return table != nullptr ? table->FreeProc(thunk) : thunk;
}

}  // namespace vorad::detail
