// SPDX-License-Identifier: MIT
// Sweep scenarios for the callback table and the sort that uses it. A thunk whose
// record cannot be allocated is not handed out and the table stays as it was; a
// sort without a comparison thunk leaves the list as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "keyed_list.h"
#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

using vorad::test::Keyed;
using KeySorted = vorad::test::KeySortedList;

// The bound procedure: the thunk inserts the object ahead of the caller's argument.
long keyPlus(KsObject* object, long addend) {
    return static_cast<Keyed*>(object)->key + addend;
}

using KeyPlusThunk = long (*)(long);

// Procedure casts go through void (*)(), the generic procedure type, so that no
// compiler warns about the change of signature.
using GenericProcedure = void (*)();

ObjectCallBack::Procedure boundProcedure() {
    return reinterpret_cast<ObjectCallBack::Procedure>(reinterpret_cast<GenericProcedure>(keyPlus));
}

long callThunk(ObjectCallBack::Procedure thunk, long addend) {
    return reinterpret_cast<KeyPlusThunk>(reinterpret_cast<GenericProcedure>(thunk))(addend);
}

// Seven thunks from a table whose record list has room for five and grows by one:
// each thunk is a record, the sixth and seventh a growth of the list as well.
class ThunkRecords : public Scenario {
  public:
    ThunkRecords() {
        for (int i = 0; i < 7; ++i) {
            objects[i].key = 100 * (i + 1);
        }
    }
    ~ThunkRecords() override {
        for (ObjectCallBack::Procedure thunk : thunks) {
            table.FreeProc(thunk);
        }
    }
    void act() override {
        for (int i = 0; i < 7; ++i) {
            thunks[i] = table.MakeProc(boundProcedure(), &objects[i]);
        }
    }
    void check(const RunOutcome& outcome) override {
        int refused = 0;
        for (int i = 0; i < 7; ++i) {
            if (thunks[i] == nullptr) {
                ++refused;
                continue;
            }
            EXPECT_EQ(callThunk(thunks[i], 7), objects[i].key + 7) << "thunk " << i;
        }
        EXPECT_EQ(refused, outcome.hit ? 1 : 0);
        // The table still works and releases every thunk it handed out.
        ObjectCallBack::Procedure extra = table.MakeProc(boundProcedure(), &objects[0]);
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(callThunk(extra, 1), objects[0].key + 1);
        EXPECT_EQ(table.FreeProc(extra), nullptr);
        for (ObjectCallBack::Procedure& thunk : thunks) {
            if (thunk != nullptr) {
                EXPECT_EQ(table.FreeProc(thunk), nullptr);
                thunk = nullptr;
            }
        }
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    ObjectCallBack table;
    Keyed objects[7];
    ObjectCallBack::Procedure thunks[7] = {};
};
VORAD_OOM_SCENARIO(ThunkRecords, "callbacks", "thunk records");

// A table built while allocations fail: without its record list it is disabled and
// hands out nothing; otherwise a refused record costs one thunk only.
class CallbackTableConstruction : public Scenario {
  public:
    ~CallbackTableConstruction() override {
        if (table != nullptr) {
            table->FreeProc(first);
            table->FreeProc(second);
        }
    }
    void act() override {
        table = std::make_unique<ObjectCallBack>();
        first = table->MakeProc(boundProcedure(), &object);
        second = table->MakeProc(boundProcedure(), &object);
    }
    void check(const RunOutcome& outcome) override {
        if (first == nullptr && second == nullptr) {
            EXPECT_EQ(outcome.failedAllocation, 1u) << "only a table without records is disabled";
            EXPECT_EQ(table->MakeProc(boundProcedure(), &object), nullptr);
            Keyed other;
            auto* stranger = reinterpret_cast<ObjectCallBack::Procedure>(&other);
            EXPECT_EQ(table->FreeProc(stranger), stranger);
        } else {
            // At most the one thunk whose record was refused is missing.
            EXPECT_TRUE(outcome.hit || (first != nullptr && second != nullptr));
            for (ObjectCallBack::Procedure thunk : {first, second}) {
                if (thunk != nullptr) {
                    EXPECT_EQ(callThunk(thunk, 5), 47);
                }
            }
        }
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Keyed object{42};
    std::unique_ptr<ObjectCallBack> table;
    ObjectCallBack::Procedure first = nullptr;
    ObjectCallBack::Procedure second = nullptr;
};
VORAD_OOM_SCENARIO(CallbackTableConstruction, "callbacks", "callback table construction");

// sort() borrows a thunk of the global table for qsort's comparison.
class SortWithAThunk : public Scenario {
  public:
    SortWithAThunk() {
        const int keys[6] = {4, 1, 6, 3, 5, 2};
        for (int i = 0; i < 6; ++i) {
            objects[i].key = keys[i];
            list.add(objects[i]);
        }
    }
    void act() override { list.sort(); }
    void check(const RunOutcome& outcome) override {
        std::vector<int> keys;
        for (std::uint16_t i = 0; i < list.count(); ++i) {
            keys.push_back(static_cast<Keyed*>(list[i])->key);
        }
        EXPECT_EQ(keys, outcome.hit ? (std::vector<int>{4, 1, 6, 3, 5, 2})
                                    : (std::vector<int>{1, 2, 3, 4, 5, 6}));
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    Keyed objects[6];
    KeySorted list;
};
VORAD_OOM_SCENARIO(SortWithAThunk, "callbacks", "sort through a comparison thunk");

}  // namespace
