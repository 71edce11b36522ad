// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "stream_test_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::readFile;
using vorad::test::TempFolder;
using vorad::test::writeFile;

// Checks KsIOSFile against real files, comparing what the stream reports with the bytes readFile
// finds on disk. A test usually takes a path in the fixture's folder, constructs a stream, and
// then goes through open, transfers and close in that order. Closing gives 0 after an open file, 1
// when nothing was open and EOF when the final write-out fails, and it leaves mode 0, so setMode
// has to come before a reopen. The folder belongs to the fixture and therefore outlives the
// streams local to a test body.
class KsIOSFileTest : public testing::Test {
  protected:
    std::string fileName(const char* name = "data.bin") const { return folder.path(name); }

    TempFolder folder;
};

TEST_F(KsIOSFileTest, WritesAndReadsBackTheBytes) {
    const std::string name = fileName();
    KsIOSFile out(name.c_str(), KsIOStream::modeWrite);
    ASSERT_EQ(out.open(), 1);
    EXPECT_EQ(out.write("abcdefgh", 2, 4), 4);
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(readFile(name), "abcdefgh");

    KsIOSFile in(name.c_str(), KsIOStream::modeRead);
    ASSERT_EQ(in.open(), 1);
    char buffer[16] = {};
    // Fifteen bytes are asked for and eight exist, so the result is 8 / 3 = 2. The two left-over
    // bytes still land in the buffer and are consumed, which is why eight characters are compared
    // next and the following read finds the end.
    EXPECT_EQ(in.read(buffer, 3, 5), 2) << "two whole 3-byte elements of eight bytes";
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
    EXPECT_EQ(in.read(buffer, 1, 5), 0) << "at the end";
    EXPECT_EQ(in.read(buffer, 1, 5), 0) << "and still at the end";
    EXPECT_EQ(in.close(), 0);
}

TEST_F(KsIOSFileTest, ConstructionTouchesNoFileAndOpenEmptiesIt) {
    const std::string name = fileName();
    writeFile(name, "old contents");
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    EXPECT_EQ(readFile(name), "old contents");
    ASSERT_EQ(stream.open(), 1);
    // Measured while the stream is still open, so the emptying is tied to open and not to close.
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_EQ(stream.close(), 0);
}

TEST_F(KsIOSFileTest, OpeningTwiceOpensTheFileOnce) {
    const std::string name = fileName();
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    ASSERT_EQ(stream.open(), 1);
    ASSERT_EQ(stream.write("ab", 1, 2), 2);
    // Sends "ab" towards the disk before the second open, so that a truncating reopen would have
    // something to destroy. The final "abcd" also shows that the write position carried on.
    stream.flush();
    EXPECT_EQ(stream.open(), 1);
    ASSERT_EQ(stream.write("cd", 1, 2), 2);
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(readFile(name), "abcd") << "a second fopen would have emptied the file";
}

TEST_F(KsIOSFileTest, CloseOnANeverOpenedStreamReturnsOneAndClearsTheMode) {
    const std::string name = fileName();
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    // Even with nothing to close, the call resets the mode. The next open therefore fails without
    // creating the file, until setMode supplies a direction again.
    EXPECT_EQ(stream.close(), 1);
    EXPECT_EQ(stream.open(), 0) << "mode 0 after close";
    EXPECT_FALSE(std::filesystem::exists(name));
    stream.setMode(KsIOStream::modeWrite);
    EXPECT_EQ(stream.open(), 1);
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.close(), 1) << "closed already";
}

// One row of the failure table. The mode is a plain 16-bit number so that rows can hold values
// outside the named modes.
struct OpenFailure {
    const char* what;
    const char* name;  // relative to the test folder; null for an empty name
    std::uint16_t mode;
};

// GoogleTest finds this overload through the argument's namespace and prints the description
// instead of the raw bytes of the row.
void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.what;
}

class KsIOSFileOpenFailureTest : public KsIOSFileTest,
                                 public testing::WithParamInterface<OpenFailure> {};

TEST_P(KsIOSFileOpenFailureTest, OpenReturnsZeroAndTheStreamStaysClosed) {
    const OpenFailure& c = GetParam();
    // The file exists before open in every row, so the rows with a bad mode fail because of the
    // mode and not a missing file. Its contents are checked at the end to show that a refused open
    // truncated nothing.
    writeFile(fileName("present.bin"), "x");
    // A null name needs its own branch: joining an empty name to the folder would give the
    // folder's path, not an empty string.
    const std::string name = c.name == nullptr ? std::string() : fileName(c.name);
    KsIOSFile stream(name.c_str(), c.mode);
    EXPECT_EQ(stream.open(), 0);
    char buffer[4] = {};
    EXPECT_EQ(stream.read(buffer, 1, 1), 0);
    EXPECT_EQ(stream.write("x", 1, 1), 0);
    EXPECT_EQ(stream.close(), 1) << "nothing was open";
    EXPECT_EQ(readFile(fileName("present.bin")), "x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KsIOSFileOpenFailureTest,
    testing::Values(OpenFailure{"missing file for reading", "missing.bin", KsIOStream::modeRead},
                    OpenFailure{"empty name", nullptr, KsIOStream::modeWrite},
                    OpenFailure{"folder that does not exist", "no/such/file", 2},
                    OpenFailure{"mode none", "present.bin", KsIOStream::modeNone},
                    OpenFailure{"mode three", "present.bin", 3},
                    OpenFailure{"mode ffff", "present.bin", 0xFFFF}));

TEST_F(KsIOSFileTest, EachModeAllowsOnlyItsOwnDirection) {
    const std::string name = fileName();
    writeFile(name, "abc");
    char buffer[4] = {};
    {
        // Opening for writing drops "abc", and the refused read must leave the position at the
        // start, so the reader later finds exactly "xyz".
        KsIOSFile writer(name.c_str(), KsIOStream::modeWrite);
        ASSERT_EQ(writer.open(), 1);
        EXPECT_EQ(writer.read(buffer, 1, 3), 0) << "w+b would allow it; mode 2 does not";
        EXPECT_EQ(writer.write("xyz", 1, 3), 3);
        EXPECT_EQ(writer.close(), 0);
    }
    KsIOSFile reader(name.c_str(), KsIOStream::modeRead);
    ASSERT_EQ(reader.open(), 1);
    EXPECT_EQ(reader.write("q", 1, 1), 0);
    EXPECT_EQ(reader.read(buffer, 1, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    EXPECT_EQ(reader.close(), 0);
}

TEST_F(KsIOSFileTest, ChangingTheModeOfAnOpenFileChangesTheTestsAtOnce) {
    const std::string name = fileName();
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    ASSERT_EQ(stream.open(), 1);
    ASSERT_EQ(stream.write("data", 1, 4), 4);
    // Only the mode changes here; the file stays open. The next write is refused by the new mode,
    // yet close still returns 0 because there is a file to close.
    stream.setMode(KsIOStream::modeRead);
    EXPECT_EQ(stream.write("more", 1, 4), 0);
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(readFile(name), "data") << "what was written reaches the disk";
}

// Counts the calls of the virtual flush that close makes.
class FlushCountingFile : public KsIOSFile {
  public:
    using KsIOSFile::KsIOSFile;
    void flush() override {
        ++flushes;
        // The base call keeps the real flush in place, so counting does not alter what close does
        // to the file.
        KsIOSFile::flush();
    }
    int flushes = 0;
};

TEST_F(KsIOSFileTest, CloseFlushesFirstOnlyInWriteMode) {
    const std::string name = fileName();
    FlushCountingFile writing(name.c_str(), 2);
    ASSERT_EQ(writing.open(), 1);
    EXPECT_EQ(writing.close(), 0);
    EXPECT_EQ(writing.flushes, 1);

    FlushCountingFile switched(name.c_str(), 2);
    ASSERT_EQ(switched.open(), 1);
    ASSERT_EQ(switched.write("hello", 1, 5), 5);
    // Switching away from write mode before close leaves the five bytes to fclose, so the count
    // stays 0 while the data still arrives.
    switched.setMode(1);
    EXPECT_EQ(switched.close(), 0);
    EXPECT_EQ(switched.flushes, 0) << "mode 1 at close: fclose alone writes the bytes out";
    EXPECT_EQ(readFile(name), "hello");
}

TEST_F(KsIOSFileTest, GetFileNameGivesTheConstructorsNameOpenOrNot) {
    const std::string name = fileName();
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    // Starting with other text shows that getFileName replaces the string, both here and for the
    // unnamed stream, where the result must become empty.
    KsString got("previous");
    stream.getFileName(got);
    EXPECT_EQ(std::string(got.str()), name);
    ASSERT_EQ(stream.open(), 1);
    stream.getFileName(got);
    EXPECT_EQ(std::string(got.str()), name);
    stream.close();
    stream.getFileName(got);
    EXPECT_EQ(std::string(got.str()), name);

    KsIOSFile unnamed(nullptr, KsIOStream::modeRead);
    unnamed.getFileName(got);
    EXPECT_STREQ(got.str(), "");
}

TEST_F(KsIOSFileTest, InitClosesAnOpenFileKeepingWhatWasWritten) {
    const std::string name = fileName();
    KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
    ASSERT_EQ(stream.open(), 1);
    ASSERT_EQ(stream.write("kept", 1, 4), 4);
    // Acts on an open stream like a close that also keeps the name: the bytes reach the file, the
    // mode drops to 0, and a later close finds nothing open.
    stream.init();
    EXPECT_EQ(readFile(name), "kept") << "the file was closed, so its bytes are written";
    EXPECT_EQ(stream.write("x", 1, 1), 0);
    EXPECT_EQ(stream.open(), 0) << "mode 0 after init";
    EXPECT_EQ(stream.close(), 1) << "nothing open";
    KsString got;
    stream.getFileName(got);
    EXPECT_EQ(std::string(got.str()), name);
}

TEST_F(KsIOSFileTest, DestructorClosesAnOpenFile) {
    const std::string name = fileName();
    {
        // The inner scope ends without a close, so the destructor has to run, and write the bytes
        // out, before readFile looks.
        KsIOSFile stream(name.c_str(), KsIOStream::modeWrite);
        ASSERT_EQ(stream.open(), 1);
        ASSERT_EQ(stream.write("bytes", 1, 5), 5);
    }
    EXPECT_EQ(readFile(name), "bytes");
}

TEST_F(KsIOSFileTest, CloseReportsAFailedWriteOutAndStillCloses) {
    // This device accepts an open but fails writes with a full-disk error. Eight bytes fit in the
    // C library's buffer, so write succeeds and the error first shows when close empties that
    // buffer. Platforms without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full";
    }
    KsIOSFile stream("/dev/full", KsIOStream::modeWrite);
    ASSERT_EQ(stream.open(), 1);
    EXPECT_EQ(stream.write("buffered", 1, 8), 8) << "the C library buffers it";
    EXPECT_EQ(stream.close(), EOF);
    EXPECT_EQ(stream.close(), 1) << "closed and in mode 0 all the same";
    EXPECT_EQ(stream.open(), 0);
}

TEST_F(KsIOSFileTest, ElementCountsBeyondSixteenBitsOfBytesWork) {
    const std::string name = fileName();
    // The transfer is 120000 bytes, although size and count each fit 16 bits. A product cut to 16
    // bits would be 54464. Reading back with size and count swapped, 3 elements of 40000, covers a
    // large element size too.
    const std::string bytes = vorad::test::patternBytes(3u * 40000u, 1);
    KsIOSFile out(name.c_str(), KsIOStream::modeWrite);
    ASSERT_EQ(out.open(), 1);
    EXPECT_EQ(out.write(bytes.data(), 3, 40000), 40000);
    ASSERT_EQ(out.close(), 0);

    KsIOSFile in(name.c_str(), KsIOStream::modeRead);
    ASSERT_EQ(in.open(), 1);
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(in.read(back.data(), 40000, 3), 3);
    EXPECT_TRUE(vorad::test::sameBytes(back, bytes));
}

TEST_F(KsIOSFileTest, NullBuffersMoveNothing) {
    const std::string name = folder.path("null.bin");
    {
        KsIOSFile file(name.c_str(), KsIOStream::modeWrite);
        ASSERT_EQ(file.open(), 1);
        EXPECT_EQ(file.write("abc", 1, 3), 3);
        EXPECT_EQ(file.write(nullptr, 1, 100), 0);
        EXPECT_EQ(file.close(), 0);
    }
    KsIOSFile file(name.c_str(), KsIOStream::modeRead);
    ASSERT_EQ(file.open(), 1);
    EXPECT_EQ(file.read(nullptr, 1, 100), 0);
    char back[4] = {};
    // Asks for one byte more than the file holds. Getting 3 shows that the null write added
    // nothing and the null read did not move the position; the untouched fourth byte ends the
    // string for the comparison.
    EXPECT_EQ(file.read(back, 1, 4), 3);
    EXPECT_STREQ(back, "abc");
}

}  // namespace
