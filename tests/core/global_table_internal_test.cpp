// SPDX-License-Identifier: MIT
// The library's internal access to its global callback table, reachable from a test
// only in a static link.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/global_callback_table.h"
#include "vorad/vorad.h"

namespace {

struct Counter : KsObject {
    int add(int step) { return value += step; }
    int value = 0;
};

TEST(GlobalTableInternalTest, BindsAMemberAndReleasesItsThunk) {
    Counter counter;
    ObjectCallBack::Procedure thunk = vorad::detail::MakeGlobalProc(&Counter::add, &counter);
    ASSERT_NE(thunk, nullptr);
    auto* call = reinterpret_cast<int (*)(int)>(reinterpret_cast<void (*)()>(thunk));
    EXPECT_EQ(call(5), 5);
    EXPECT_EQ(call(2), 7);
    EXPECT_EQ(vorad::detail::FreeGlobalProc(thunk), nullptr);
    EXPECT_EQ(vorad::detail::FreeGlobalProc(thunk), thunk) << "released already";
}

// After WEP the table is gone for good: nothing is bound, and a thunk handed out
// before comes back unreleased, as any unknown address does.
TEST(GlobalTableInternalTest, AfterWepNothingIsBoundOrReleased) {
    EXPECT_EXIT(
        {
            Counter counter;
            ObjectCallBack::Procedure before =
                vorad::detail::MakeGlobalProc(&Counter::add, &counter);
            WEP(0);
            const bool freeGivesItBack = vorad::detail::FreeGlobalProc(before) == before;
            const bool noNewThunk =
                vorad::detail::MakeGlobalProc(&Counter::add, &counter) == nullptr;
            std::_Exit(before != nullptr && freeGivesItBack && noNewThunk ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
