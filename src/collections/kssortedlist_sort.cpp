#include <cstdlib>

#include "core/global_callback_table.h"
#include "vorad/kslist.h"

namespace {

// The entry of KsSortedList::sortCompare for the callback table: the thunk calls it
// with the list first and qsort's two arguments after it, and it dispatches virtually.
int sortCompareEntry(KsObject* list, const void* a, const void* b) {
    return static_cast<KsSortedList*>(list)->sortCompare(a, b);
}

using QsortComparison = int (*)(const void*, const void*);

}  // namespace

void KsSortedList::sort() {
    if (storedCount() < 2) {
        return;  // nothing to order, and qsort would see a possibly null array
    }
    ObjectCallBack::Procedure comparison = vorad::detail::MakeGlobalProc(sortCompareEntry, this);
    if (comparison == nullptr) {
        return;  // no comparison, no sort: the list stays as it is
    }
    std::qsort(entries(), storedCount(), sizeof(KsObject*),
               reinterpret_cast<QsortComparison>(reinterpret_cast<void (*)()>(comparison)));
    vorad::detail::FreeGlobalProc(comparison);
}
