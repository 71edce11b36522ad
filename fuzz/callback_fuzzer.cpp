// SPDX-License-Identifier: MIT
// ObjectCallBack operation sequences against a model of the live thunks: which
// procedure and object each one binds, the limit of kSlotCount live thunks, and
// the result of every MakeProc and FreeProc. Live thunks are called and must reach
// their own procedure with their own object. The fuzzer may refuse any allocation;
// MakeProc then gives null and the table is unchanged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::failNextAllocation;
using vorad::fuzz::failurePending;
using vorad::fuzz::liveBlocks;
using Procedure = ObjectCallBack::Procedure;

constexpr std::size_t kSlots = ObjectCallBack::kSlotCount;

struct Target : KsObject {
    explicit Target(int id) : id(id) {}
    int id;
};

const KsObject* lastObject = nullptr;

int idOf(const KsObject* object) {
    return object == nullptr ? -1 : static_cast<const Target*>(object)->id;
}

// Three procedures that tell themselves apart by their results.
int scaled(KsObject* object, int value) {
    lastObject = object;
    return idOf(object) * 1000 + value;
}
int difference(KsObject* object, int value) {
    lastObject = object;
    return idOf(object) * 7 - value;
}
int mixed(KsObject* object, int value) {
    lastObject = object;
    return (idOf(object) + 3) ^ value;
}
using Bound = int (*)(KsObject*, int);
constexpr Bound kProcedures[] = {scaled, difference, mixed};

Procedure asProcedure(Bound function) {
    return reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(function));
}

int callThunk(Procedure thunk, int value) {
    return reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk))(value);
}

struct LiveThunk {
    Procedure thunk;
    std::size_t procedure;
    KsObject* object;
};

class Session {
  public:
    explicit Session(FuzzedDataProvider& input) : input(input) {
        for (int i = 0; i < 4; ++i) {
            objects.push_back(std::make_unique<Target>(i + 1));
        }
    }

    void run() {
        if (!enabled()) {
            return;  // no thunk memory on this machine: nothing to check
        }
        while (input.remaining_bytes() > 0) {
            step();
            FUZZ_CHECK(failurePending() == failNext);
        }
        for (const LiveThunk& live : thunks) {
            call(live);
        }
    }

  private:
    bool enabled() {
        Procedure probe = table.MakeProc(asProcedure(scaled), nullptr);
        if (probe == nullptr) {
            return false;
        }
        FUZZ_CHECK(table.FreeProc(probe) == nullptr);
        return true;
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
            case 1:
                make();
                break;
            case 2: {  // many at once, to reach the limit
                const auto times = input.ConsumeIntegralInRange<std::size_t>(1, kSlots + 8);
                for (std::size_t i = 0; i < times; ++i) {
                    make();
                }
                break;
            }
            case 3:
                freeLive();
                break;
            case 4:
                freeOther();
                break;
            case 5:
                if (!thunks.empty()) {
                    call(thunks[pick(thunks.size())]);
                }
                break;
            case 6:
                // The next allocation: every MakeProc below the limit makes one (the
                // record) before anything else.
                failNextAllocation();
                failNext = true;
                break;
            default: {  // release many, from anywhere
                const auto times = input.ConsumeIntegralInRange<std::size_t>(1, kSlots);
                for (std::size_t i = 0; i < times && !thunks.empty(); ++i) {
                    freeLive();
                }
                break;
            }
        }
    }

    std::size_t pick(std::size_t count) {
        return input.ConsumeIntegralInRange<std::size_t>(0, count - 1);
    }

    void make() {
        const std::size_t procedure = pick(std::size(kProcedures));
        // Null only with the procedure that never looks at its object.
        const std::size_t choice = pick(objects.size() + (procedure == 2 ? 1 : 0));
        KsObject* object = choice < objects.size() ? objects[choice].get() : nullptr;
        const bool refusalAhead = failNext;
        const std::size_t blocksBefore = liveBlocks();
        const Procedure thunk = table.MakeProc(asProcedure(kProcedures[procedure]), object);
        if (thunks.size() == kSlots) {
            FUZZ_CHECK(thunk == nullptr);
            FUZZ_CHECK(liveBlocks() == blocksBefore);
            return;
        }
        if (thunk == nullptr) {
            // Only a refused allocation stops a table below the limit.
            FUZZ_CHECK(refusalAhead && !failurePending());
            FUZZ_CHECK(liveBlocks() == blocksBefore);
            failNext = false;
            return;
        }
        FUZZ_CHECK(!refusalAhead);
        FUZZ_CHECK(liveSet.insert(thunk).second);  // no live thunk handed out twice
        thunks.push_back({thunk, procedure, object});
        if (input.ConsumeBool()) {
            call(thunks.back());
        }
    }

    void call(const LiveThunk& live) {
        const int value = input.ConsumeIntegralInRange(-1000, 1000);
        lastObject = nullptr;
        const int result = callThunk(live.thunk, value);
        FUZZ_CHECK(result == kProcedures[live.procedure](live.object, value));
        FUZZ_CHECK(lastObject == live.object);
    }

    void freeLive() {
        if (thunks.empty()) {
            return;
        }
        const std::size_t at = pick(thunks.size());
        const Procedure thunk = thunks[at].thunk;
        FUZZ_CHECK(table.FreeProc(thunk) == nullptr);
        liveSet.erase(thunk);
        thunks[at] = thunks.back();
        thunks.pop_back();
        released.push_back(thunk);
        if (released.size() > 64) {
            released.erase(released.begin());
        }
        FUZZ_CHECK(table.FreeProc(thunk) == thunk);  // no longer live
    }

    bool isLive(Procedure address) const { return liveSet.count(address) != 0; }

    // FreeProc of what is not a live thunk of this table changes nothing.
    void freeOther() {
        Procedure address = nullptr;
        switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0:
                break;  // null
            case 1:
                if (!released.empty()) {
                    address = released[pick(released.size())];
                }
                break;
            case 2:
                if (!thunks.empty()) {  // inside a live thunk, not its start
                    const auto* start =
                        reinterpret_cast<const char*>(thunks[pick(thunks.size())].thunk);
                    address = reinterpret_cast<Procedure>(reinterpret_cast<std::uintptr_t>(
                        start + input.ConsumeIntegralInRange(1, 15)));
                }
                break;
            case 3:
                address = asProcedure(kProcedures[pick(std::size(kProcedures))]);
                break;
            default:
                address = otherTableThunk();
                break;
        }
        if (address != nullptr && isLive(address)) {
            return;  // a released slot taken again: that is a live thunk now
        }
        FUZZ_CHECK(table.FreeProc(address) == address);
    }

    // A thunk of a second table, made when first asked for (not while a refusal is
    // armed: the table's own allocations would take it).
    Procedure otherTableThunk() {
        if (!other && !failNext) {
            other = std::make_unique<ObjectCallBack>();
            otherThunk = other->MakeProc(asProcedure(scaled), objects[0].get());
        }
        return otherThunk;
    }

    FuzzedDataProvider& input;
    std::vector<std::unique_ptr<Target>> objects;
    ObjectCallBack table;
    std::unique_ptr<ObjectCallBack> other;
    Procedure otherThunk = nullptr;
    std::vector<LiveThunk> thunks;  // in no particular order
    std::unordered_set<Procedure> liveSet;
    std::vector<Procedure> released;  // recently released thunks
    bool failNext = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vorad::fuzz::runSession<Session>(data, size);
}
