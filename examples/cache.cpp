// SPDX-License-Identifier: MIT
// A pool of reusable items: KsCache hands out a free item, or makes one when none
// is free, and takes items back for reuse without deleting them.
#include <cstdio>

#include <vorad/vorad.h>

// What the pool holds: a KsCacheItem (which carries the in-use flag) with a number
// that tells the items apart.
class Connection : public KsCacheItem {
  public:
    explicit Connection(int number) : number(number) {}
    int number;
};

// A cache supplies createItem(). Destroy option 1: the pool owns its items and
// deletes them with itself.
class ConnectionPool : public KsCache {
  public:
    ConnectionPool() : KsCache(1, 4, 4) {}
    KsCacheItem* createItem() override {
        std::printf("  making connection %d\n", made + 1);
        return new Connection(++made);  // null when memory runs out
    }

  private:
    int made = 0;
};

static int numberOf(KsCacheItem* item) {
    return static_cast<Connection*>(item)->number;
}

int main() {
    ConnectionPool pool;
    std::printf("take two:\n");
    KsCacheItem* first = pool.getItem();  // none free: createItem() makes one
    KsCacheItem* second = pool.getItem();
    if (first == nullptr || second == nullptr) {
        return 1;
    }
    std::printf("  got %d and %d; pool holds %u\n", numberOf(first), numberOf(second),
                unsigned{pool.count()});

    std::printf("give back %d, take one:\n", numberOf(first));
    pool.releaseItem(*first);             // free again, still in the pool
    KsCacheItem* again = pool.getItem();  // the lowest free item: no new one is made
    std::printf("  got %d (in use: %d); pool holds %u\n", numberOf(again), again->isInUse(),
                unsigned{pool.count()});

    std::printf("take one more:\n");
    KsCacheItem* third = pool.getItem();
    std::printf("  got %d; pool holds %u\n", numberOf(third), unsigned{pool.count()});
    return 0;
}  // ~ConnectionPool deletes the three connections
