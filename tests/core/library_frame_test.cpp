// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "message_recorder.h"
#include "vorad/vorad.h"

namespace {

// WEP ends the library's global state, so each case runs in a child process.
TEST(LibraryFrameTest, WepReturnsOneForAnyExitKindAndASecondCallIsHarmless) {
    // The parent sees only the child's exit status, so the three results are folded into it: 0
    // when each call returned 1, otherwise 1.
    EXPECT_EXIT(
        {
            const bool first = WEP(0) == 1;
            const bool second = WEP(1) == 1;
            const bool third = WEP(-7) == 1;
            std::exit(first && second && third ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LibraryFrameTest, StringsKeepWorkingAfterWep) {
    // std::exit does not destroy `text`, so this covers construction, append and comparison after
    // WEP, but not the destructor.
    EXPECT_EXIT(
        {
            WEP(0);
            KsString text("after");
            text.append(" exit");
            std::exit(text == "after exit" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MessageBoxTest, DefaultHandlerWritesOneLineToStderr) {
    ksSetMessageHandler(nullptr);
    KsString text("abc");
    // Capture must start before the failing grow, which writes the message during the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(text.grow(65520), 0);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Brelix: Out of Memory\n");
}

TEST(MessageBoxTest, InstalledHandlerReceivesTextCaptionAndStyle) {
    // Nothing else here installs a handler, so the recorder must exist before the grow.
    vorad::test::MessageRecorder recorder;
    KsString text;
    EXPECT_EQ(text.grow(65535), 0);
    // Fatal on a mismatch, because the checks below read the last recorded message.
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "Out of Memory");
    EXPECT_EQ(recorder.last().caption, "Brelix");
    EXPECT_EQ(recorder.last().style, 0x2000);
}

}  // namespace
