#include "core/global_callback_table.h"

#include <atomic>
#include <new>

#include "core/library_frame.h"

namespace vorad::detail {
namespace {

// The table lives in static storage that needs no construction of its own, so it
// depends on no other static initialisation; the library frame builds it at load and
// destroys it at unload.
alignas(ObjectCallBack) unsigned char tableStorage[sizeof(ObjectCallBack)];

// Points into tableStorage while the table exists, null before and after.
std::atomic<ObjectCallBack*> globalCallBackTable{nullptr};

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

ObjectCallBack::Procedure makeGlobalThunk(ObjectCallBack::Procedure entry, KsObject* object) {
    ObjectCallBack* table = globalCallBackTable.load(std::memory_order_acquire);
    return table != nullptr ? table->MakeProc(entry, object) : nullptr;
}

ObjectCallBack::Procedure FreeGlobalProc(ObjectCallBack::Procedure thunk) {
    ObjectCallBack* table = globalCallBackTable.load(std::memory_order_acquire);
    return table != nullptr ? table->FreeProc(thunk) : thunk;
}

}  // namespace vorad::detail
