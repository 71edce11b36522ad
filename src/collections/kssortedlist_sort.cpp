#include <cstdlib>

#include "core/global_callback_table.h"
#include "vorad/kslist.h"

namespace {

using QsortComparison = int (*)(const void*, const void*);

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
    std::qsort(entries(), storedCount(), sizeof(KsObject*),
               reinterpret_cast<QsortComparison>(reinterpret_cast<void (*)()>(comparison)));
    vorad::detail::FreeGlobalProc(comparison);
}
