#include "core/global_callback_table.h"

#include <atomic>
#include <cstring>
#include <new>

#include "core/callback_thunk.h"
#include "core/library_frame.h"

namespace vorad::detail {
namespace {

// The table lives in static storage that needs no construction of its own, so it
// depends on no other static initialisation; the library frame builds it at load and
// destroys it at unload.
alignas(ObjectCallBack) unsigned char tableStorage[sizeof(ObjectCallBack)];

// Points into tableStorage while the table exists, null before and after.
std::atomic<ObjectCallBack*> globalCallBackTable{nullptr};

// Nothing else refers to the library frame's file, so a program linked with the
// static library would leave it out, and with it the load hook that builds this
// table: sort() would then never sort. Whatever pulls in this file pulls it in too.
[[gnu::used]] std::int16_t (*const keepLibraryFrame)(std::int16_t) = &WEP;

}  // namespace

void buildGlobalCallBackTable() {
    if (globalCallBackTable.load(std::memory_order_acquire) == nullptr) {
        globalCallBackTable.store(::new (tableStorage) ObjectCallBack, std::memory_order_release);
    }
}

void destroyGlobalCallBackTable() {
    ObjectCallBack* table = globalCallBackTable.exchange(nullptr, std::memory_order_acq_rel);
    if (table != nullptr) {
        table->~ObjectCallBack();
    }
}

ObjectCallBack::Procedure makeGlobalMemberThunk(MemberFunctionPointer member, void* object) {
    ObjectCallBack* table = globalCallBackTable.load(std::memory_order_acquire);
    if (!kThunksSupported || table == nullptr) {
        return nullptr;  // the layout is only known where there are thunks
    }
    unsigned char* self = static_cast<unsigned char*>(object) + member.adj;
    std::uintptr_t code = member.ptr;
    if ((code & 1) != 0) {
        const unsigned char* vtable;
        std::memcpy(&vtable, self, sizeof vtable);
        std::memcpy(&code, vtable + (code - 1), sizeof code);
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
