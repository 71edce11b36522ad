// SPDX-License-Identifier: MIT
#include "vorad/kslist.h"

KsCacheItem::KsCacheItem() : inUse(0) {}

KsCacheItem::~KsCacheItem() = default;

KsCache::KsCache(std::int16_t destroyOption, std::uint16_t capacity, std::uint16_t growBy)
    : KsListMgr(destroyOption, capacity, growBy) {}

KsCache::~KsCache() = default;

KsCacheItem* KsCache::getItem() {
    // No list holds more than kMaxEntries entries, so the scan ends there at the
    // latest.
    for (std::uint16_t i = 0; i <= kMaxEntries; ++i) {
        KsObject* entry = (*this)[i];
        if (entry == nullptr) {
            break;
        }
        auto* item = static_cast<KsCacheItem*>(entry);
        if (item->isInUse() == 0) {
            item->setInUse(1);
            return item;
        }
    }
    KsCacheItem* item = createItem();
    if (item == nullptr) {
        return nullptr;
    }
    add(*item);
    // Whether the array really holds the item, whatever a derived find() answers.
    if (KsListMgr::find(*item) == -1) {
        // The pool could not take the item, so it could never be released or
        // reused: free it instead of handing it out.
        delete item;
        return nullptr;
    }
    item->setInUse(1);
    return item;
}

std::int16_t KsCache::releaseItem(KsCacheItem& item) {
    if (find(item) == -1) {
        return 0;
    }
    item.setInUse(0);
    return 1;
}
