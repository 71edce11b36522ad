// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "vorad/kslist.h"

// Keeps object pointers in one array whose used entries fill positions 0 to itemCount - 1 without
// gaps. insert() hands an index inside the list to storeAt(), which first grows a full array by
// growBy entries, and reallocate() alone changes the array's size. The destroy option decides
// whether removeitem() and empty() delete the objects or only forget them, while destroy() deletes
// whatever the option says. An entry may be null, and the same object may be stored more than
// once.
KsListMgr::KsListMgr(std::int16_t destroyOption, std::uint16_t capacity, std::uint16_t growBy)
    : items(nullptr), itemCount(0), growBy(growBy), destroyOption(0), capacity(0) {
    // The parameter hides the member of the same name, which is still 0 here. If this fails, the
    // list starts with capacity 0 and storeAt() tries to grow it later.
    reallocate(capacity);
    setDestroyOption(destroyOption);
}

KsListMgr::KsListMgr(const KsListMgr& other)
    : KsObject(other), items(nullptr), itemCount(0), growBy(0), destroyOption(0), capacity(0) {
    setDestroyOption(other.queryDestroyOption());
    // The assignment empties the list and releases its array first, so it relies on the null array
    // and zero count set above.
    KsListMgr::operator=(other);
}

KsListMgr::~KsListMgr() {
    KsListMgr::empty();
    vorad::detail::release(items);
    items = nullptr;
}

KsListMgr& KsListMgr::operator=(const KsListMgr& other) {
    if (&other == this) {
        return *this;
    }
    // Must run before destroyOption is overwritten: this list's old option decides whether its
    // objects are deleted.
    empty();
    vorad::detail::release(items);
    items = nullptr;
    itemCount = 0;
    capacity = 0;
    growBy = other.growBy;
    destroyOption = other.destroyOption;
    // On allocation failure the list keeps no array and claims nothing.
    if (reallocate(other.capacity) && other.itemCount != 0) {
        // Copies pointers, not objects, so both lists then refer to the same objects.
        std::memcpy(items, other.items, other.itemCount * sizeof(KsObject*));
        itemCount = other.itemCount;
    }
    return *this;
}

KsListMgr& KsListMgr::operator+=(const KsListMgr& other) {
    // The count is read once, so appending a list to itself stops after the original entries.
    const std::uint16_t n = other.count();
    for (std::uint16_t i = 0; i < n; ++i) {
        KsObject* object = other[i];
        if (object != nullptr) {
            add(*object);
        } else {
            // A null entry cannot be handed on by reference; it is kept as it is.
            storeAt(itemCount, nullptr);
        }
    }
    return *this;
}

KsObject* KsListMgr::operator[](std::uint16_t index) const {
    return index < itemCount ? items[index] : nullptr;
}

void KsListMgr::addUnique(KsObject& object) {
    if (find(object) == -1) {
        add(object);
    }
}

std::uint16_t KsListMgr::count() const {
    return itemCount;
}

void KsListMgr::destroy(std::uint16_t index) {
    if (index >= itemCount) {
        return;
    }
    delete items[index];
    detach(index);
}

void KsListMgr::detach(std::uint16_t index) {
    if (index >= itemCount) {
        return;
    }
    // Closes the gap: detaching index 1 of 4 entries moves 4 - 1 - 1 = 2 pointers down.
    std::memmove(items + index, items + index + 1, (itemCount - index - 1) * sizeof(KsObject*));
    --itemCount;
}

void KsListMgr::empty() {
    if (destroyOption != 0) {
        for (std::uint16_t i = 0; i < itemCount; ++i) {
            delete items[i];
        }
    }
    // The array and its capacity stay, ready for new entries.
    itemCount = 0;
}

// Compares addresses, not contents, and gives the first match.
std::int16_t KsListMgr::find(KsObject& object) const {
    KsObject** const end = items + itemCount;
    KsObject** const found = std::find(items, end, &object);
    return found == end ? -1 : static_cast<std::int16_t>(found - items);
}

KsObject* KsListMgr::getItem(std::uint16_t index) const {
    return index < itemCount ? items[index] : nullptr;
}

std::int16_t KsListMgr::grow(std::uint16_t entries) {
    // reallocate() keeps capacity within kMaxEntries, so this difference is never negative and the
    // sum below stays within the limit.
    if (entries > kMaxEntries - capacity) {
        return 0;
    }
    return reallocate(static_cast<std::uint16_t>(capacity + entries)) ? 1 : 0;
}

std::int16_t KsListMgr::hasMember(KsObject& object) const {
    return find(object) >= 0 ? 1 : 0;
}

void KsListMgr::insert(KsObject& object, std::uint16_t index) {
    if (index >= count() || index > itemCount) {
        add(object);
        return;
    }
    storeAt(index, &object);
}

void KsListMgr::prepend(KsObject& object) {
    insert(object, 0);
}

std::int16_t KsListMgr::removeitem(KsObject& object) {
    const std::int16_t index = find(object);
    if (index == -1) {
        return 0;
    }
    if (destroyOption != 0) {
        destroy(static_cast<std::uint16_t>(index));
    } else {
        detach(static_cast<std::uint16_t>(index));
    }
    return 1;
}

std::int16_t KsListMgr::replace(std::uint16_t index, KsObject& object) {
    if (index >= itemCount) {
        return 0;
    }
    // The displaced object is not deleted, even with the destroy option set.
    items[index] = &object;
    return 1;
}

std::int16_t KsListMgr::queryDestroyOption() const {
    return destroyOption != 0 ? 1 : 0;
}

void KsListMgr::setDestroyOption(std::int16_t value) {
    // Other values leave the option as it was, which in the constructors is 0.
    if (value == 0 || value == 1) {
        destroyOption = value;
    }
}

std::int16_t KsListMgr::storeAt(std::uint16_t index, KsObject* object) {
    if (itemCount == capacity) {
        // An increment of 0 adds no room, so a full list with one cannot store; a
        // grow() override that reports success without adding room is caught too.
        if (growBy == 0 || grow(growBy) == 0 || itemCount >= capacity) {
            return 0;
        }
    }
    if (index > itemCount) {
        index = itemCount;
    }
    // Storing at index 1 of 4 entries moves three pointers up, then fills slot 1.
    std::memmove(items + index + 1, items + index, (itemCount - index) * sizeof(KsObject*));
    items[index] = object;
    ++itemCount;
    return 1;
}

bool KsListMgr::reallocate(std::uint16_t newCapacity) {
    if (newCapacity > kMaxEntries) {
        return false;
    }
    if (newCapacity == 0) {
        vorad::detail::release(items);
        items = nullptr;
    } else {
        // The entries in use move to the new array (in place where the allocator can).
        KsObject** fresh = vorad::detail::resizeArray<KsObject*>(items, itemCount, newCapacity);
        if (fresh == nullptr) {
            return false;
        }
        items = fresh;
    }
    // Set only on success, so after a failure capacity still describes the old array.
    capacity = newCapacity;
    return true;
}
