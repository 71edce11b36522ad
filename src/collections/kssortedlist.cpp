// SPDX-License-Identifier: MIT
#include "vorad/kslist.h"

// sort() lives in kssortedlist_sort.cpp, beside the callback table it depends on.

KsSortedList::KsSortedList(std::int16_t filtering, std::int16_t destroyOption,
                           std::uint16_t capacity, std::uint16_t growBy)
    : KsListMgr(destroyOption, capacity, growBy), filtering(filtering) {}

// Entries keep the order they have in the source, since nothing is sorted here, and filtering
// starts off.
KsSortedList::KsSortedList(const KsListMgr& other) : KsListMgr(other), filtering(0) {}

// Delegates to the constructor above, so the copy starts with filtering off whatever the source
// uses.
KsSortedList::KsSortedList(const KsSortedList& other)
    : KsSortedList(static_cast<const KsListMgr&>(other)) {}

// Copies entries and list settings, but this list keeps its own filtering flag.
KsSortedList& KsSortedList::operator=(const KsSortedList& other) {
    KsListMgr::operator=(other);
    return *this;
}

KsSortedList::~KsSortedList() = default;

KsObject* KsSortedList::operator[](std::uint16_t index) const {
    if (filtering == 0) {
        return KsListMgr::operator[](index);
    }
    // With filtering on, each access scans from the start of the stored entries.
    const std::int16_t real = getRealIndex(index);
    return real == -1 ? nullptr : entries()[real];
}

std::uint16_t KsSortedList::count() const {
    if (filtering == 0) {
        return storedCount();
    }
    std::uint16_t visibleCount = 0;
    for (std::uint16_t i = 0; i < storedCount(); ++i) {
        if (visible(entries()[i]) != 0) {
            ++visibleCount;
        }
    }
    return visibleCount;
}

void KsSortedList::destroy(std::uint16_t index) {
    if (filtering == 0) {
        KsListMgr::destroy(index);
        return;
    }
    // The index counts visible entries, while the base class expects a stored position.
    const std::int16_t real = getRealIndex(index);
    if (real != -1) {
        KsListMgr::destroy(static_cast<std::uint16_t>(real));
    }
}

std::int16_t KsSortedList::removeitem(KsObject& object) {
    if (filtering == 0) {
        return KsListMgr::removeitem(object);
    }
    // find() gives a stored index, which this class's destroy() would read as a
    // visible position: remove the entry found through the stored-order destroy.
    const std::int16_t index = find(object);
    if (index == -1) {
        return 0;
    }
    if (queryDestroyOption() != 0) {
        KsListMgr::destroy(static_cast<std::uint16_t>(index));
    } else {
        detach(static_cast<std::uint16_t>(index));
    }
    return 1;
}

// By default all items compare equal.
int KsSortedList::sortCompare(const void*, const void*) {
    return 0;
}

// By default every object is visible, so filtering hides nothing until a derived class overrides
// this.
std::int16_t KsSortedList::isVisible(KsObject*) {
    return 1;
}

// Example: with stored entries A, H, B where H is hidden, visible index 1 skips H and gives stored
// index 2.
std::int16_t KsSortedList::getRealIndex(std::uint16_t visibleIndex) const {
    std::uint16_t seen = 0;
    for (std::uint16_t i = 0; i < storedCount(); ++i) {
        if (visible(entries()[i]) != 0) {
            if (seen == visibleIndex) {
                return static_cast<std::int16_t>(i);
            }
            ++seen;
        }
    }
    return -1;
}

// Expects the visible entries to be in order already and consults isVisible() even when filtering
// is off. The result is the position among visible entries, not the stored index. Example: for
// visible 10, a hidden entry, then visible 20 and 30, inserting another 20 stores it at index 3
// and returns 2.
std::int16_t KsSortedList::insert(KsObject& object) {
    std::int16_t position = -1;
    // A hidden object, or one not less than any visible entry, goes to the end.
    std::uint16_t at = storedCount();
    if (isVisible(&object) != 0) {
        position = 0;
        for (std::uint16_t i = 0; i < storedCount(); ++i) {
            KsObject* stored = entries()[i];
            if (isVisible(stored) == 0) {
                continue;
            }
            // The strict comparison puts a new object after its equals.
            if (compareItems(&object, stored) < 0) {
                at = i;
                break;
            }
            ++position;
        }
    }
    // -1 means either that the object was stored but is hidden, or that it could not be stored.
    return storeAt(at, &object) != 0 ? position : -1;
}

std::int16_t KsSortedList::visible(KsObject* object) const {
    // isVisible() is not const so that derived classes may keep it as declared; it
    // is expected only to look at the object.
    return const_cast<KsSortedList*>(this)->isVisible(object);
}
