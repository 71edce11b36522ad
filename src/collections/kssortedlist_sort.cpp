// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "core/global_callback_table.h"
#include "vorad/kslist.h"

namespace {

using QsortComparison = int (*)(const void*, const void*);

// Releases a thunk of the global table when it goes out of scope, so that sort gives
// its thunk back also when sortCompare throws out of qsort.
class GlobalThunkRelease {
  public:
    explicit GlobalThunkRelease(ObjectCallBack::Procedure thunk) : thunk(thunk) {}
    ~GlobalThunkRelease() { vorad::detail::FreeGlobalProc(thunk); }
    GlobalThunkRelease(const GlobalThunkRelease&) = delete;
    GlobalThunkRelease& operator=(const GlobalThunkRelease&) = delete;

  private:
    ObjectCallBack::Procedure thunk;
};

}  // namespace

void KsSortedList::sort() {
    if (storedCount() < 2) {
        return;  // nothing to order, and qsort would see a possibly null array
    }
    // The thunk reaches this list's sortCompare overrider directly, with this
    // KsSortedList as its `this`.
    ObjectCallBack::Procedure comparison =
        vorad::detail::MakeGlobalProc(&KsSortedList::sortCompare, this);
    if (comparison == nullptr) {
        return;  // no comparison, no sort: the list stays as it is
    }
    const GlobalThunkRelease release(comparison);
    std::qsort(entries(), storedCount(), sizeof(KsObject*),
               reinterpret_cast<QsortComparison>(reinterpret_cast<void (*)()>(comparison)));
}
