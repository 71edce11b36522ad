// SPDX-License-Identifier: MIT
/// @file
/// Collections: the list of object pointers, the list kept in a derived class's
/// order, and the pool of reusable items built on the list.
#ifndef VORAD_KSLIST_H
#define VORAD_KSLIST_H

#include <cstdint>

#include "vorad/ksobject.h"

// The derived lists hide inherited overloads on purpose (the sorted insert, the
// cache's item getter, the sorted list's assignment); the inherited ones stay
// reachable through a KsListMgr reference.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

/// A growable array of KsObject pointers. A list stores addresses, never copies,
/// and identifies an object by its address alone.
///
/// Invariants: count() of the stored entries never exceeds the capacity of the
/// array, and the capacity never exceeds kMaxEntries. Without an array the capacity
/// and the count are 0. The entries in use are contiguous and keep the order in
/// which the operations put them.
///
/// Ownership: with destroy option 1 the list owns its objects and deletes them when
/// they leave through empty(), the destructor, operator= or removeitem(); with 0 it
/// only borrows them. destroy() deletes in either mode; detach() and replace()
/// never delete. Copying and assigning share addresses and never clone objects, so
/// keep at most one of the lists that share objects owning.
///
/// Several operations are built on other virtual operations of the same object, so
/// a derived class's override changes their callers: add() calls grow(); insert()
/// calls count(), add() and grow(); prepend() calls insert(); addUnique() calls
/// find() and add(); hasMember() calls find(); removeitem() calls find(), then
/// destroy() or detach(); destroy() calls detach(); operator= calls empty();
/// operator+= calls count() and operator[] on the other list and add() on this one.
/// The copy constructor and the destructor use this class's own versions.
///
/// Failures are reported through results only; nothing is thrown and no message is
/// shown.
class VORAD_API KsListMgr : public KsObject {
  public:
    /// The most entries an array can hold.
    static constexpr std::uint16_t kMaxEntries = 16383;

    /// An empty list with room for `capacity` entries that grows by `growBy` entries
    /// when full. A destroy option other than 0 or 1 gives a borrowing list. When the
    /// array cannot be had (allocation failure, or more than kMaxEntries asked for)
    /// the list starts with no array and a capacity of 0.
    KsListMgr(std::int16_t destroyOption, std::uint16_t capacity, std::uint16_t growBy);
    /// A list with the count, capacity, growth increment, destroy option and object
    /// addresses of `other`, in the same order. On allocation failure: as operator=.
    KsListMgr(const KsListMgr& other);
    /// Empties the list (deleting the objects when it owns them) and releases the
    /// array.
    ~KsListMgr() override;

    /// Empties this list through empty() (its own destroy option decides whether its
    /// objects are deleted), then takes the entries, capacity, growth increment and
    /// destroy option of `other`. When the new array cannot be allocated this list is
    /// left empty with no array and a capacity of 0. `a = a` changes nothing.
    virtual KsListMgr& operator=(const KsListMgr& other);
    /// Appends, through add(), every object that other[0] .. other[other.count() - 1]
    /// yields, the count taken once before the first append; an object that cannot be
    /// stored is skipped. `a += a` appends the list's own entries once.
    virtual KsListMgr& operator+=(const KsListMgr& other);
    /// The entry at `index` (which may be null), or null at or past the end.
    virtual KsObject* operator[](std::uint16_t index) const;
    /// Appends `object`'s address, growing a full list by the growth increment. When
    /// it cannot grow (allocation failure, the kMaxEntries limit, an increment of 0)
    /// nothing is stored. No duplicate test is made. (Inline, so that a caller that
    /// knows the list's class stores without a call when there is room.)
    virtual void add(KsObject& object) {
        if (itemCount < capacity) {
            items[itemCount++] = &object;
        } else {
            storeAt(itemCount, &object);
        }
    }
    /// add(object) unless find(object) already finds it.
    virtual void addUnique(KsObject& object);
    /// The number of entries in use.
    virtual std::uint16_t count() const;
    /// Deletes the object at `index` (unless the entry is null), whatever the destroy
    /// option, then detaches the entry. Does nothing at or past the end.
    virtual void destroy(std::uint16_t index);
    /// Removes the entry at `index`, moving the later ones down; the object is not
    /// deleted. Does nothing at or past the end.
    virtual void detach(std::uint16_t index);
    /// Deletes every non-null object from entry 0 upward when the list owns them, then
    /// sets the count to 0. The array and the capacity stay.
    virtual void empty();
    /// The lowest index whose entry holds `object`'s address, or -1. Only addresses are
    /// compared; neither the argument nor the stored objects are touched.
    virtual std::int16_t find(KsObject& object) const;
    /// As operator[], but never overridden by this library's derived lists, so it
    /// always addresses the stored order.
    virtual KsObject* getItem(std::uint16_t index) const;
    /// Raises the capacity by exactly `entries`, keeping the entries in use. Returns 1,
    /// or 0 with the list unchanged when the array cannot be allocated or the capacity
    /// would pass kMaxEntries.
    virtual std::int16_t grow(std::uint16_t entries);
    /// 1 when find(object) finds it, else 0.
    virtual std::int16_t hasMember(KsObject& object) const;
    /// Stores `object`'s address at `index`, moving the entries from there up by one.
    /// An index not less than count() appends through add(). On a full list that
    /// cannot grow nothing is stored.
    virtual void insert(KsObject& object, std::uint16_t index);
    /// insert(object, 0).
    virtual void prepend(KsObject& object);
    /// Removes the first entry holding `object`'s address: through destroy() when the
    /// list owns its objects (the object is deleted), else through detach(). Returns 1,
    /// or 0 when the object is not in the list.
    virtual std::int16_t removeitem(KsObject& object);
    /// Overwrites the entry at `index` with `object`'s address and returns 1, or
    /// returns 0 at or past the end. The replaced object is never deleted.
    virtual std::int16_t replace(std::uint16_t index, KsObject& object);

    /// 1 when the list owns its objects, else 0.
    std::int16_t queryDestroyOption() const;
    /// 1 makes the list own its objects, 0 makes it borrow them; any other value is
    /// ignored.
    void setDestroyOption(std::int16_t value);

  protected:
    /// @{
    /// The item array (null when there is none) and the number of entries in use,
    /// whatever a derived class's count() says.
    KsObject** entries() const { return items; }
    std::uint16_t storedCount() const { return itemCount; }
    /// @}
    /// Stores `object` at `index` (at most the stored count), moving the entries from
    /// there up by one; a full list first grows by the growth increment through grow().
    /// Returns 1, or 0 with nothing stored when there is no room.
    std::int16_t storeAt(std::uint16_t index, KsObject* object);

  private:
    /// Replaces the array with a new one of `newCapacity` entries holding the entries
    /// in use; false (list unchanged) when it cannot be allocated.
    bool reallocate(std::uint16_t newCapacity);

    KsObject** items;            ///< the item array, or null when capacity is 0
    std::uint16_t itemCount;     ///< entries 0 .. itemCount - 1 are in use
    std::uint16_t growBy;        ///< entries a full array gains when add or insert grows it
    std::int16_t destroyOption;  ///< 1: the list owns its objects; 0: it borrows them
    std::uint16_t capacity;      ///< entries the array holds
};

/// A list kept in an order that a derived class defines with compareItems(), with an
/// optional filtered view. Abstract: a derived class supplies compareItems() and may
/// override sortCompare() and isVisible().
///
/// An object is visible when isVisible() returns nonzero for it. In filtering mode
/// (fixed at construction) count(), operator[] and destroy() see only the visible
/// objects and count visible positions; getItem(), find(), detach(), replace(),
/// hasMember() and removeitem() work with stored indices in either mode.
///
/// The inherited add(), addUnique(), insert(object, index), prepend(), replace(),
/// operator= and operator+= store addresses without comparing; only insert(object)
/// keeps the order.
class VORAD_API KsSortedList : public KsListMgr {
  public:
    /// An empty list; `filtering` nonzero selects filtering mode. The other arguments
    /// are those of KsListMgr.
    KsSortedList(std::int16_t filtering, std::int16_t destroyOption, std::uint16_t capacity,
                 std::uint16_t growBy);
    /// A list holding `other`'s entries in `other`'s stored order (not re-sorted),
    /// with its capacity, growth increment and destroy option; never in filtering
    /// mode.
    KsSortedList(const KsListMgr& other);
    /// As the constructor from a KsListMgr: the copy is not in filtering mode.
    KsSortedList(const KsSortedList& other);
    /// Assigns the list part as KsListMgr::operator= does; this list keeps its own
    /// filtering mode.
    KsSortedList& operator=(const KsSortedList& other);
    ~KsSortedList() override;

    /// In filtering mode the visible object at visible position `index`; otherwise
    /// the entry at stored index `index`. Null when there is none.
    KsObject* operator[](std::uint16_t index) const override;
    /// In filtering mode the number of visible objects; otherwise the stored count.
    std::uint16_t count() const override;
    /// In filtering mode deletes the visible object at visible position `index` and
    /// removes its entry (nothing when there is none); otherwise as KsListMgr.
    void destroy(std::uint16_t index) override;
    /// Removes the entry that find() finds, in either mode; on an owning list its
    /// object is deleted. Returns 1, or 0 when the object is not in the list.
    std::int16_t removeitem(KsObject& object) override;

    // Virtual operations of this class, after those of KsListMgr.

    /// A three-way comparison: negative when `a` belongs before `b`. Only a negative
    /// result is told apart from the others. The pointers come from the entries and
    /// may be null.
    virtual std::int16_t compareItems(KsObject* a, KsObject* b) = 0;
    /// The comparison sort() hands to qsort: `a` and `b` point at two entries of the
    /// item array (each a KsObject*). Negative, 0 or positive; should order as
    /// compareItems() does. This class calls every pair equal.
    virtual int sortCompare(const void* a, const void* b);
    /// Nonzero when `object` is visible. This class shows every object.
    virtual std::int16_t isVisible(KsObject* object);

    /// The stored index of the visible object at visible position `visibleIndex`
    /// (counting visible objects in stored order, whatever the mode), or -1.
    std::int16_t getRealIndex(std::uint16_t visibleIndex) const;
    /// Stores `object` after the visible objects that do not compare greater than it
    /// (equal objects keep their insertion order) and returns its visible position.
    /// An object that isVisible() rejects is appended at the end and gives -1. When
    /// a full list cannot grow nothing is stored and the result is -1.
    std::int16_t insert(KsObject& object);
    /// Re-sorts every stored entry, visible or not, with qsort and sortCompare().
    /// qsort does not keep equal entries in order. When no callback for the
    /// comparison can be had the list is left unchanged. An exception thrown by
    /// sortCompare() reaches the caller unchanged; the list then holds the same
    /// entries, in an unspecified order, and the callback is released.
    void sort();

  private:
    /// Calls isVisible() from the const operations, which only read the list.
    std::int16_t visible(KsObject* object) const;

    std::int16_t filtering;  ///< nonzero: filtering mode; set once by the constructor
};

/// Base class of the items that a KsCache pools: a KsObject with an in-use flag, 1
/// while a cache has handed the item out and 0 while it is free. A new item is free.
/// Copying is allowed and copies the flag.
class VORAD_API KsCacheItem : public KsObject {
  public:
    KsCacheItem();
    ~KsCacheItem() override;

    /// The in-use flag.
    std::int16_t isInUse() const { return inUse; }
    /// Stores `value` in the in-use flag.
    void setInUse(std::int16_t value) { inUse = value; }

  private:
    std::int16_t inUse;  ///< 1 while handed out by a cache, 0 while free
};

/// A pool of reusable items: a list whose entries are KsCacheItem objects. getItem()
/// hands out the lowest free entry, or a new item from createItem() when none is
/// free; releaseItem() takes an item back for reuse. Neither removes an item from
/// the pool. Whether the items are deleted with the cache follows the destroy option
/// that the derived cache's constructor chooses.
///
/// Abstract: a derived cache supplies createItem(). Every entry must be a
/// KsCacheItem (or of a class derived from it). Copying copies the list part.
class VORAD_API KsCache : public KsListMgr {
  public:
    ~KsCache() override;

    /// Makes a new item, normally on the heap, of the client's item class, or returns
    /// null when it cannot. It does not store the item; getItem() does.
    virtual KsCacheItem* createItem() = 0;

    /// The lowest free item (found through operator[], the scan ending at the first
    /// null), or else a new item from createItem() appended through add(); the item
    /// is marked in use. Null when createItem() gives none, or when the new item cannot
    /// be stored: that item is then deleted and the cache is unchanged.
    KsCacheItem* getItem();
    /// Marks `item` free and returns 1 when find() finds it in this cache; otherwise
    /// returns 0 and leaves its flag as it was.
    std::int16_t releaseItem(KsCacheItem& item);

  protected:
    /// Builds the list part with the destroy option, capacity and growth increment
    /// the derived cache needs.
    KsCache(std::int16_t destroyOption, std::uint16_t capacity, std::uint16_t growBy);
};

#pragma GCC diagnostic pop

#endif  // VORAD_KSLIST_H
