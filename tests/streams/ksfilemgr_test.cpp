// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "message_recorder.h"
#include "stream_test_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::AllocationFailureInjector;
using vorad::test::frame;
using vorad::test::MessageRecorder;
using vorad::test::patternBytes;
using vorad::test::readAll;
using vorad::test::readFile;
using vorad::test::Record;
using vorad::test::sameBytes;
using vorad::test::ScriptedStream;
using vorad::test::StreamLog;
using vorad::test::TempFolder;
using vorad::test::writeFile;

// A record is a six-byte header followed by its data, and at most 16383 of the 16384 buffer bytes
// are ever filled by writing. That gives the longest data: 16384 - 1 - 6 = 16377. The three values
// depend on each other, so change them together.
constexpr std::size_t kBuffer = 16384;
constexpr std::size_t kHeader = 6;
constexpr std::uint16_t kMaxData = 16377;

Record record(std::uint16_t tag, std::size_t length) {
    // The tag is also the second argument of patternBytes. Tests call this twice with the same
    // arguments, once to write and once to build the expected bytes, so equal arguments must give
    // equal data.
    return {tag, patternBytes(length, tag)};
}

std::int16_t writeRecord(KsFileMgr& writer, const Record& r) {
    // The cast keeps only the low 16 bits of the size. Data longer than 65535 bytes would be
    // announced with a wrong length, so the tests of overlong records call writeNextTag directly.
    return writer.writeNextTag(r.tag, static_cast<std::uint16_t>(r.data.size()), r.data.data());
}

void writeAll(KsFileMgr& writer, const std::vector<Record>& records) {
    for (const Record& r : records) {
        // A failed ASSERT leaves only this helper, not the test that called it. The test then goes
        // on with fewer records written and fails again in its own comparison.
        ASSERT_EQ(writeRecord(writer, r), 1) << "tag " << r.tag;
    }
}

// The reader is at its end: 0, with tag, length and data cleared.
void expectAtEnd(KsFileMgr& reader) {
    // Every output starts with something other than the expected result, 1 for the numbers and
    // five stale bytes for the data. A reader that returned 0 without touching them would fail the
    // checks below.
    std::uint16_t tag = 1;
    std::uint16_t length = 1;
    KsBuffer data;
    data.copy("stale", 5);
    EXPECT_EQ(reader.readNextTag(tag, length, data), 0);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data.len(), 0);
}

// Heap-allocated so the sanitizer sees the object's bounds.
std::unique_ptr<KsFileMgr> managerOver(KsIOStream* stream) {
    // The manager owns the stream from here on and deletes it in its destructor. A test may keep
    // the raw pointer to change the mode or the write limit, but only while the manager lives or
    // after init() has detached the stream.
    return std::unique_ptr<KsFileMgr>(new KsFileMgr(stream));
}

// ---------------------------------------------------------------------------
// Round trips over a file and over memory.

struct RecordSet {
    // Becomes part of the generated test name, so it must be unique among the sets and hold only
    // characters that GoogleTest accepts in a name.
    const char* name;
    std::vector<Record> records;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure message would dump the records, which run to many kilobytes.
void PrintTo(const RecordSet& set, std::ostream* os) {
    *os << set.name;
}

std::vector<RecordSet> recordSets() {
    // The lengths are chosen by where they put the next header. In DataStraddlesTheBoundary the
    // first record takes 16384 - 8 - 6 + 6 = 16376 bytes, the second header ends at 16382, and so
    // two of its 100 data bytes lie before the boundary and 98 after it. Records of the longest
    // kind take 16383 bytes each, which moves every following header one byte further ahead of a
    // multiple of 16384.
    std::vector<RecordSet> sets = {
        {"Empty", {}},
        {"LengthsZeroTenAndLongest", {record(1, 0), record(2, 10), record(3, kMaxData)}},
        {"DataStraddlesTheBoundary",
         {record(1, kBuffer - 8 - kHeader), record(2, 100), record(3, 5)}},
        {"LongestRecordsBackToBack",
         {record(1, kMaxData), record(2, kMaxData), record(3, kMaxData), record(4, kMaxData)}},
        {"TagZeroAndExtremeTags", {record(0, 3), record(0xFFFF, 0), record(0x8000, 1)}},
    };
    // The first record takes 16384 - before bytes in all. With before = 2 it ends at 16382, so the
    // second record's tag is in the first refill and its length and reserved word are in the next.
    // Six header bytes can be split in five places, hence 1 to 5.
    for (std::size_t before = 1; before <= 5; ++before) {
        // The second record's header starts `before` bytes ahead of the boundary.
        static const char* names[] = {"",
                                      "HeaderSplitAfter1",
                                      "HeaderSplitAfter2",
                                      "HeaderSplitAfter3",
                                      "HeaderSplitAfter4",
                                      "HeaderSplitAfter5"};
        // The empty name at index 0 lets `before` index the array directly. A wider loop needs
        // more names as well.
        sets.push_back({names[before],
                        {record(1, kBuffer - before - kHeader), record(2, 50), record(3, 0),
                         record(4, 20000 - 16384 + 1000)}});
    }
    std::vector<Record> mixed;
    // The fixed seed matters: the sets are built when the tests are registered, and a failure can
    // only be repeated if each run of the program builds the same lengths, here 0 to 5999.
    std::mt19937 random(12345);
    for (std::uint16_t tag = 1; tag <= 70; ++tag) {
        mixed.push_back(record(tag, random() % 6000));
    }
    sets.push_back({"SeventyMixedLengths", mixed});
    return sets;
}

enum class StreamKind { file, memory };

void PrintTo(StreamKind kind, std::ostream* os) {
    *os << (kind == StreamKind::file ? "File" : "Memory");
}

class RoundTripTest : public testing::TestWithParam<std::tuple<StreamKind, RecordSet>> {
  protected:
    // A fixture member outlives the locals of the test body, so the manager and its file stream
    // are gone before the folder is.
    TempFolder folder;
};

TEST_P(RoundTripTest, RecordsReadBackAsWritten) {
    const auto& [kind, set] = GetParam();
    const std::string name = folder.path("records.bin");
    // The cast gives both branches of the conditional a common type, since pointers to two
    // different derived classes do not convert to each other.
    KsIOStream* stream = kind == StreamKind::file
                             ? static_cast<KsIOStream*>(new KsIOSFile(name.c_str(), 2))
                             : new KsIOSMemory;
    ASSERT_NE(stream, nullptr);
    auto manager = managerOver(stream);
    writeAll(*manager, set.records);
    // The result comes from the stream: 0 from a file, 1 from a memory stream. The close must also
    // come before the file is compared, because records that still fit the buffer are written out
    // only here.
    EXPECT_EQ(manager->close(), kind == StreamKind::file ? 0 : 1);
    if (kind == StreamKind::file) {
        EXPECT_TRUE(sameBytes(readFile(name), frame(set.records)))
            << "the file holds exactly the records";
    }

    // The same stream and manager now serve for reading. The mode is set while the stream is
    // closed, so that the following open() already uses it.
    stream->setMode(KsIOStream::modeRead);
    ASSERT_EQ(manager->open(), 1);
    EXPECT_EQ(readAll(*manager), set.records);
    expectAtEnd(*manager);
}

// Eleven sets over two kinds of stream give 22 cases. The kind goes in front of the set's name, as
// in FileEmpty and MemoryEmpty, because the names of the sets alone would occur twice.
INSTANTIATE_TEST_SUITE_P(Sets, RoundTripTest,
                         testing::Combine(testing::Values(StreamKind::file, StreamKind::memory),
                                          testing::ValuesIn(recordSets())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == StreamKind::file
                                                    ? "File"
                                                    : "Memory") +
                                    std::get<1>(info.param).name;
                         });

TEST(KsFileMgrTest, TheExampleRecordIsNineBytesOnDisk) {
    TempFolder folder;
    const std::string name = folder.path("example.bin");
    {
        KsFileMgr writer(new KsIOSFile(name.c_str(), KsIOStream::modeWrite));
        ASSERT_EQ(writer.writeNextTag(5, 3, "abc"), 1);
        EXPECT_EQ(writer.close(), 0);
    }
    // The words are stored low byte first: 05 00 is the tag, 03 00 the length, 00 00 the reserved
    // word, then the three letters. The explicit count of 9 is needed because the string would
    // otherwise end at its first zero byte.
    EXPECT_EQ(readFile(name), std::string("\x05\x00\x03\x00\x00\x00\x61\x62\x63", 9));
}

TEST(KsFileMgrTest, ReadsAFileWrittenByHand) {
    TempFolder folder;
    const std::string name = folder.path("by-hand.bin");
    const std::vector<Record> records = {record(0x1234, 4), record(7, 0), record(0xABCD, 300)};
    std::string bytes = frame(records);
    // The first record takes 6 + 4 = 10 bytes, so the second header starts at offset 10 and its
    // reserved word at 10 + 4 = 14.
    bytes[6 + 4 + 4] = '\x5A';  // the reserved word of the second record is ignored
    writeFile(name, bytes);
    KsFileMgr reader(new KsIOSFile(name.c_str(), KsIOStream::modeRead));
    EXPECT_EQ(readAll(reader), records);
}

// Many records of every size, written in one piece by another program, so that
// headers and data fall across the 16384-byte refills wherever they happen to; read
// back, then written again, they give the same bytes.
TEST(KsFileMgrTest, ReadsAndRewritesALongFileOfAnotherProgram) {
    TempFolder folder;
    std::vector<Record> records;
    for (std::uint16_t i = 0; i < 200; ++i) {
        // The tags wrap at 16 bits: i = 198 gives 65538, stored as 2. The modulus is one more than
        // the longest data, so lengths run from 0 to 16377 and stay acceptable to the writer in
        // the second half.
        records.push_back(
            {static_cast<std::uint16_t>(i * 331u), patternBytes((i * 977u) % (kMaxData + 1), i)});
    }
    const std::string bytes = frame(records);
    const std::string in = folder.path("theirs.bin");
    std::FILE* file = std::fopen(in.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    // The result of fclose is checked because stdio may hold back bytes until then. A short file
    // would otherwise look like a fault of the reader.
    ASSERT_EQ(std::fclose(file), 0);

    KsFileMgr reader(new KsIOSFile(in.c_str(), 1));
    EXPECT_EQ(readAll(reader), records);
    EXPECT_EQ(reader.close(), 0);

    const std::string out = folder.path("ours.bin");
    KsFileMgr writer(new KsIOSFile(out.c_str(), 2));
    writeAll(writer, records);
    EXPECT_EQ(writer.close(), 0);
    // Reading drops the reserved word and writing puts zeros there. The bytes can match only
    // because frame() also leaves that word zero.
    EXPECT_TRUE(sameBytes(readFile(out), bytes));
}

// ---------------------------------------------------------------------------
// The pattern of calls on the stream.

TEST(KsFileMgrCallsTest, ALongRecordAfterAHundredBytesWritesThemFirst) {
    // The log is declared before the manager so that it is destroyed after it: the stream still
    // notes its own destruction in the log.
    StreamLog log;
    auto writer = managerOver(new ScriptedStream(log));
    EXPECT_EQ(log.opens, 1) << "the constructor opens the stream";
    // 94 data bytes and the header make 100 bytes. The next record needs 16383 more, which does
    // not fit, so the 100 go out alone and the long record waits in the buffer until close().
    ASSERT_EQ(writeRecord(*writer, record(1, 94)), 1);
    EXPECT_TRUE(log.writes.empty());
    ASSERT_EQ(writeRecord(*writer, record(2, kMaxData)), 1);
    EXPECT_EQ(log.writes, std::vector<std::size_t>({100}));
    EXPECT_EQ(writer->close(), 7) << "the stream's own close result";
    EXPECT_EQ(log.writes, std::vector<std::size_t>({100, 16383}));
    EXPECT_EQ(log.flushes, 1);
    EXPECT_TRUE(sameBytes(log.written, frame({record(1, 94), record(2, kMaxData)})));
}

TEST(KsFileMgrCallsTest, EachWriteOutHappensOnlyWhenTheNextRecordDoesNotFit) {
    for (std::size_t length : {0u, 10u, 1000u, 8000u, 16377u}) {
        SCOPED_TRACE(testing::Message() << "records of " << length << " bytes");
        StreamLog log;
        std::vector<Record> records;
        // Two limits end the loop, about 100000 bytes in all or 3000 records. Empty records meet
        // the second one, and their 18000 bytes still overflow the buffer once.
        for (std::uint16_t tag = 1; tag <= 3000 && records.size() * (length + 6) < 100000; ++tag) {
            records.push_back(record(tag, length));
        }
        auto writer = managerOver(new ScriptedStream(log));
        writeAll(*writer, records);
        writer->close();
        EXPECT_TRUE(sameBytes(log.written, frame(records)));
        for (std::size_t i = 0; i < log.writes.size(); ++i) {
            // A record is not split between write-outs. Records of 10 bytes take 16 each, and 1023
            // of them make 16368; one more would make 16384, a byte over what the buffer may hold,
            // so the write-out comes there.
            EXPECT_EQ(log.writes[i] % (length + kHeader), 0u) << "whole records only";
            EXPECT_LE(log.writes[i], kBuffer - 1);
            // The last write-out is exempt from the lower bound because it comes from close() and
            // takes whatever is left.
            if (i + 1 < log.writes.size()) {
                EXPECT_GE(log.writes[i] + length + kHeader, kBuffer)
                    << "write " << i << " came before the buffer was full";
            }
        }
    }
}

TEST(KsFileMgrCallsTest, ReadingAsksForSixteenKilobytesPerRefill) {
    struct Case {
        std::size_t records;  // of 1000 data bytes
        std::size_t reads;    // refills until the end is seen
    };
    // Each record takes 1006 bytes. Sixteen make 16096, which one refill covers, and a second
    // finds the end. Seventeen make 17102, so a second refill brings the last 718 bytes and a
    // third finds the end. Fifty make 50300, which is four refills and the empty one.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{16, 2}, Case{17, 3}, Case{50, 5}}) {
        SCOPED_TRACE(testing::Message() << c.records << " records");
        std::vector<Record> records;
        for (std::size_t i = 0; i < c.records; ++i) {
            records.push_back(record(static_cast<std::uint16_t>(i + 1), 1000));
        }
        StreamLog log;
        auto reader = managerOver(new ScriptedStream(log, frame(records)));
        EXPECT_EQ(readAll(*reader), records);
        // Each request is for the full 16384 bytes even when the start of a split record is still
        // held. With 17 records, 288 bytes are left over from the first refill, so the reader
        // needs room for the remainder and a whole refill together.
        EXPECT_EQ(log.reads, std::vector<std::size_t>(c.reads, kBuffer));
        expectAtEnd(*reader);
        EXPECT_EQ(log.reads.size(), c.reads) << "no read once the end was seen";
    }
}

// Destruction is not a close: a writer that must keep its records has to call flush() or close()
// first and look at the result of close().
TEST(KsFileMgrCallsTest, DestroyingAManagerDropsBufferedRecordsAndDeletesTheStream) {
    StreamLog log;
    {
        KsFileMgr writer(new ScriptedStream(log));
        ASSERT_EQ(writeRecord(writer, record(1, 10)), 1);
    }
    EXPECT_TRUE(log.destroyed);
    EXPECT_TRUE(log.writes.empty());
}

// ---------------------------------------------------------------------------
// Writing: limits and failures.

TEST(KsFileMgrWriteTest, ALengthOverTheLimitIsRefusedAndChangesNothing) {
    StreamLog log;
    auto writer = managerOver(new ScriptedStream(log));
    ASSERT_EQ(writeRecord(*writer, record(1, 100)), 1);
    const std::string big(kMaxData + 1, 'x');
    EXPECT_EQ(writer->writeNextTag(2, kMaxData + 1, big.data()), 0);
    // The string has only 16378 bytes while the call announces 65535. The length must therefore be
    // refused before the data is touched, or the copy would run past the end of the string.
    EXPECT_EQ(writer->writeNextTag(2, 0xFFFF, big.data()), 0);
    EXPECT_TRUE(log.writes.empty());
    writer->close();
    EXPECT_TRUE(sameBytes(log.written, frame({record(1, 100)})));
}

TEST(KsFileMgrWriteTest, NullDataWithALengthIsRefused) {
    StreamLog log;
    auto writer = managerOver(new ScriptedStream(log));
    EXPECT_EQ(writer->writeNextTag(1, 5, nullptr), 0);
    // A null pointer is fine as long as the length is 0, and it gives a record that is just a
    // header. The refused call before it must leave no header behind, which the comparison at the
    // end shows.
    EXPECT_EQ(writer->writeNextTag(2, 0, nullptr), 1);
    writer->close();
    EXPECT_TRUE(sameBytes(log.written, frame({record(2, 0)})));
}

TEST(KsFileMgrWriteTest, ARefusedWriteOutKeepsTheRecordsForTheNextTry) {
    StreamLog log;
    // A limit of 0 makes the stream take nothing. The pointer is kept so that the limit can be
    // lifted later; the manager still owns the stream.
    auto* stream = new ScriptedStream(log, {}, 0);
    auto writer = managerOver(stream);
    const std::vector<Record> records = {record(1, 10000), record(2, 10000)};
    ASSERT_EQ(writeRecord(*writer, records[0]), 1);
    // Two records of 10006 bytes do not fit together, so this call needs a write-out. When the
    // stream refuses it, the new record is not accepted either, and the caller has to offer it
    // again.
    EXPECT_EQ(writeRecord(*writer, records[1]), 0);
    stream->setWriteLimit(SIZE_MAX);
    EXPECT_EQ(writeRecord(*writer, records[1]), 1);
    writer->close();
    EXPECT_TRUE(sameBytes(log.written, frame(records)));
}

TEST(KsFileMgrWriteTest, APartialWriteOutFailsAndHandsEveryByteOverOnceInOrder) {
    for (std::size_t limit : {100u, 5000u, 12000u}) {
        SCOPED_TRACE(testing::Message() << "the stream takes at most " << limit << " per write");
        StreamLog log;
        auto* stream = new ScriptedStream(log, {}, limit);
        auto writer = managerOver(stream);
        std::vector<Record> accepted;
        int failures = 0;
        for (std::uint16_t tag = 1; tag <= 40; ++tag) {
            // The first five records take 15585 bytes and the sixth does not fit. The first
            // write-out is thus larger than even the highest limit of 12000, so every limit
            // produces at least one failure.
            const Record r = record(tag, 3000 + tag * 37);
            std::int16_t result = 0;
            // A failed call may still have moved bytes to the stream, so repeating it makes
            // progress. At 100 bytes an attempt, 16383 buffered bytes are gone after 164 attempts;
            // the bound of 1000 only stops an endless loop.
            for (int attempt = 0; attempt < 1000 && result == 0; ++attempt) {
                result = writeRecord(*writer, r);
                failures += result == 0;
            }
            ASSERT_EQ(result, 1);
            accepted.push_back(r);
        }
        EXPECT_GT(failures, 0) << "the short write-outs were reported";
        stream->setWriteLimit(SIZE_MAX);
        EXPECT_EQ(writer->close(), 7);
        EXPECT_TRUE(sameBytes(log.written, frame(accepted)))
            << "no byte lost, repeated or out of order";
    }
}

TEST(KsFileMgrWriteTest, CloseReportsAWriteOutTheStreamDidNotFullyTake) {
    for (std::size_t limit : {0u, 50u}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        StreamLog log;
        auto writer = managerOver(new ScriptedStream(log, {}, limit));
        ASSERT_EQ(writeRecord(*writer, record(1, 100)), 1);
        // The manager returns its own -1 in place of the stream's 7, because the stream closed
        // properly but did not take all 106 bytes.
        EXPECT_EQ(writer->close(), -1);
        EXPECT_EQ(log.closes, 1) << "the stream is closed all the same";
        EXPECT_TRUE(sameBytes(log.written, frame({record(1, 100)}).substr(0, limit)));
        log.writes.clear();
        // A failed close() drops the rest of the buffer. A second close() cannot rescue those
        // bytes and reports only the stream's result, so the caller must act on the first one.
        EXPECT_EQ(writer->close(), 7) << "nothing is left buffered after the close";
        EXPECT_TRUE(log.writes.empty());
    }
}

TEST(KsFileMgrWriteTest, FlushKeepsWhatTheStreamRefusedForTheClose) {
    StreamLog log;
    auto* stream = new ScriptedStream(log, {}, 0);
    auto writer = managerOver(stream);
    const std::vector<Record> records = {record(1, 10), record(2, 20)};
    writeAll(*writer, records);
    // The test takes no result from flush(), so a refusal shows only in what follows: the records
    // stay buffered and close() offers them again.
    writer->flush();
    EXPECT_TRUE(log.written.empty());
    stream->setWriteLimit(SIZE_MAX);
    EXPECT_EQ(writer->close(), 7);
    EXPECT_TRUE(sameBytes(log.written, frame(records))) << "the refused records were not lost";
}

TEST(KsFileMgrWriteTest, ClosingAFileOnAFullDeviceReportsTheFailure) {
    // On Linux this device accepts an open but fails each write as if the disk were full. The 106
    // bytes fit the buffer, so writing the record succeeds and the failure first appears in
    // close().
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full";
    }
    KsFileMgr writer(new KsIOSFile("/dev/full", KsIOStream::modeWrite));
    ASSERT_EQ(writeRecord(writer, record(1, 100)), 1);
    EXPECT_EQ(writer.close(), -1);
}

// ---------------------------------------------------------------------------
// Reading: the current record, flush and close.

TEST(KsFileMgrReadTest, GetCurrentTagFollowsTheLastRecordRead) {
    StreamLog log;
    const std::vector<Record> records = {record(9, 12), record(0, 4), record(3, 0)};
    auto reader = managerOver(new ScriptedStream(log, frame(records)));
    std::uint16_t tag = 1;
    std::uint16_t length = 1;
    KsBuffer data;
    // The outputs are filled in even when the result is 0, so a caller may pass uninitialized
    // variables and still read defined values.
    EXPECT_EQ(reader->getCurrentTag(tag, length, data), 0) << "nothing read yet";
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(length, 0);

    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    KsBuffer current;
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 1);
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(std::string(current.str(), current.len()), records[0].data);

    ASSERT_EQ(reader->readNextTag(tag, length, data), 1) << "tag 0 is a record like any other";
    EXPECT_EQ(tag, 0);
    // Tag 0 doubles as the mark for no current record, so the result is 0 although a record was
    // just read. The length of 4 still comes through, unlike after a flush, where it is 0.
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 0) << "but means no current record";
    EXPECT_EQ(length, 4);

    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 1);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(length, 0);

    reader->flush();
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 0) << "flush clears the record";
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(length, 0);
}

// What a reader does after reading its last record; the current record must stay
// that record whatever happens to the record buffer it was read from.
struct AfterReading {
    const char* name;
    // A plain function pointer, so the lambdas in the case list must not capture anything. What
    // they need comes in through the reader.
    void (*act)(KsFileMgr& reader);
};

void PrintTo(const AfterReading& a, std::ostream* os) {
    *os << a.name;
}

class CurrentRecordTest : public testing::TestWithParam<AfterReading> {};

TEST_P(CurrentRecordTest, TheCurrentRecordOutlivesTheBufferItWasReadFrom) {
    StreamLog log;
    // The last record ends where the first refill does, so the reader's next step
    // is a refill of the same buffer.
    const Record first = record(4, 300);
    // The first record takes 306 bytes and this one 16384 - 12 - 300 + 6 = 16078, together exactly
    // 16384. If the buffer size or the header changes, the check of log.reads below shows whether
    // that still holds.
    const Record last = record(5, kBuffer - 2 * kHeader - 300);
    auto reader = managerOver(new ScriptedStream(log, frame({first, last})));
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    ASSERT_EQ(log.reads.size(), 1u) << "both records came from one refill";

    GetParam().act(*reader);

    KsBuffer current;
    // Old contents that must not survive: a call that reported success without filling the buffer
    // would hand back these five bytes.
    current.copy("stale", 5);
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 1);
    EXPECT_EQ(tag, last.tag);
    EXPECT_EQ(length, last.data.size());
    EXPECT_TRUE(sameBytes(std::string(current.str(), current.len()), last.data));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentRecordTest,
    testing::Values(AfterReading{"Nothing", [](KsFileMgr&) {}},
                    AfterReading{"ReadsToTheEnd",
                                 [](KsFileMgr& reader) {
                                     // The refill finds nothing: the end, and the record stays.
                                     expectAtEnd(reader);
                                     // Asking again at the end must not disturb the kept record
                                     // either.
                                     expectAtEnd(reader);
                                 }},
                    AfterReading{"WritesARecord",
                                 [](KsFileMgr& reader) {
                                     // Writing reuses the record buffer from its start.
                                     const Record other = record(6, 2000);
                                     // The record written takes 2006 bytes from the start of the
                                     // buffer, and the data of the last record began at offset
                                     // 312. Without a copy made beforehand, getCurrentTag would
                                     // return bytes of the new record.
                                     EXPECT_EQ(writeRecord(reader, other), 1);
                                 }},
                    AfterReading{"RefusesAnOverlongRecord",
                                 [](KsFileMgr& reader) {
                                     std::string big(kMaxData + 1, 'x');
                                     // A refused write must leave the current record alone too.
                                     EXPECT_EQ(reader.writeNextTag(1, kMaxData + 1, big.data()), 0);
                                 }},
                    AfterReading{"AsksTwice",
                                 [](KsFileMgr& reader) {
                                     std::uint16_t tag = 0;
                                     std::uint16_t length = 0;
                                     KsBuffer data;
                                     reader.getCurrentTag(tag, length, data);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same, with every allocation failing meanwhile: the copy of the current record
// that the refill or the reuse of the buffer needs cannot be made.
class LostCurrentRecordTest : public testing::TestWithParam<AfterReading> {};

TEST_P(LostCurrentRecordTest, GetCurrentTagReportsARecordThatCouldNotBeKept) {
    MessageRecorder messages;
    StreamLog log;
    // The last record comes after another one from the same refill, so that its
    // data is still in the record buffer when the refill or the reuse comes.
    const Record only = record(1, 100);
    auto reader = managerOver(new ScriptedStream(log, frame({record(2, 10), only})));
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    {
        AllocationFailureInjector injector;
        // Refusal lasts until the end of this block. The checks below need allocation to work
        // again, or the copy into `current` would fail for a reason of its own.
        injector.failAll(true);
        GetParam().act(*reader);
    }
    // The number of messages is left open, but there must be at least one and each must be about
    // memory.
    EXPECT_GE(messages.count(), 1u);
    EXPECT_TRUE(messages.onlyOutOfMemory(messages.count()));

    KsBuffer current;
    current.copy("stale", 5);
    // The result is 0, yet tag and length still describe the record. Callers can tell a lost
    // record from no record by the tag, and must not use the data in either case.
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 0);
    EXPECT_EQ(tag, only.tag);
    EXPECT_EQ(length, only.data.size());
    EXPECT_EQ(current.len(), 0) << "no bytes that are not the record's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostCurrentRecordTest,
    testing::Values(AfterReading{"ReadsToTheEnd", [](KsFileMgr& reader) { expectAtEnd(reader); }},
                    AfterReading{"WritesARecord",
                                 [](KsFileMgr& reader) {
                                     EXPECT_EQ(writeRecord(reader, record(6, 20)), 1);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KsFileMgrReadTest, GetCurrentTagFailsWhenTheCallersBufferCannotGrow) {
    MessageRecorder messages;
    StreamLog log;
    const Record only = record(3, 100);
    auto reader = managerOver(new ScriptedStream(log, frame({only})));
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    KsBuffer current;
    {
        AllocationFailureInjector injector;
        injector.failAll(true);
        // Here the reader still has the record and only the caller's buffer fails. That is why the
        // same call succeeds once memory is available again, unlike for a record the reader itself
        // could not keep.
        EXPECT_EQ(reader->getCurrentTag(tag, length, current), 0);
    }
    EXPECT_TRUE(messages.onlyOutOfMemory(1));
    EXPECT_EQ(tag, only.tag);
    EXPECT_EQ(length, only.data.size());
    EXPECT_EQ(current.len(), 0);
    EXPECT_EQ(reader->getCurrentTag(tag, length, current), 1) << "the record is still there";
    EXPECT_TRUE(sameBytes(std::string(current.str(), current.len()), only.data));
}

// A buffer class of the caller's own sees its own hooks run: readNextTag empties
// it through nullTerminate, which ends with textChanged.
class CountingBuffer : public KsBuffer {
  public:
    int changes = 0;

  protected:
    void textChanged() override { ++changes; }
};

TEST(KsFileMgrReadTest, ADerivedBufferIsFilledThroughItsOwnOperations) {
    StreamLog log;
    const std::vector<Record> records = {record(1, 40), record(2, 0), record(3, 70)};
    auto reader = managerOver(new ScriptedStream(log, frame(records)));
    CountingBuffer data;
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    for (const Record& r : records) {
        ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
        EXPECT_EQ(tag, r.tag);
        // The string is built from pointer and length because record data may contain zero bytes.
        EXPECT_EQ(std::string(data.str(), data.len()), r.data);
    }
    EXPECT_GE(data.changes, 3) << "each read emptied the buffer through its hooks";
}

TEST(KsFileMgrReadTest, FlushAndCloseAfterReadingWriteNothing) {
    StreamLog log;
    const std::vector<Record> records = {record(1, 10), record(2, 20), record(3, 30)};
    auto reader = managerOver(new ScriptedStream(log, frame(records)));
    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    // Reading the first record moved the position to 16. The flush sets it back to 0, so the next
    // read gives tag 1 again and not tag 2.
    reader->flush();
    ASSERT_EQ(reader->readNextTag(tag, length, data), 1);
    EXPECT_EQ(tag, 1) << "flush sets the read position back to the start of the buffer";
    EXPECT_EQ(reader->close(), 7);
    // The buffer holds bytes at this point, but they came from the stream. Writing them out would
    // add records that nobody wrote.
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(log.flushes, 0);
}

TEST(KsFileMgrReadTest, ReadingAfterWritingNeverHandsBackTheRecordsBuffered) {
    StreamLog log;
    auto manager = managerOver(new ScriptedStream(log, frame({record(1, 10), record(2, 20)})));
    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    const Record written = record(9, 12);
    ASSERT_EQ(manager->writeNextTag(written.tag, 12, written.data.data()), 1);
    const std::int16_t result = manager->readNextTag(tag, length, data);
    // Whether this read finds another record is left open. What counts is that it does not return
    // the one just written, and that the stream received that record alone, without the bytes read
    // earlier.
    EXPECT_FALSE(result == 1 && tag == written.tag) << "a record given to write read back";
    EXPECT_TRUE(sameBytes(log.written, frame({written}))) << "written out before reading on";
}

// Reading, writing a record and reading again over a memory stream: the record goes
// to the stream before the read goes on, where a flush in between would put it
// (after what the reader's refill took), and the read goes on from there.
class ReadWriteReadTest : public testing::TestWithParam<bool> {};

TEST_P(ReadWriteReadTest, OverMemoryTheRecordWrittenFollowsTheRecordsThere) {
    const bool flushBetween = GetParam();
    auto* memory = new KsIOSMemory;
    auto manager = managerOver(memory);
    const std::vector<Record> records = {record(1, 10), record(2, 20), record(3, 30)};
    writeAll(*manager, records);
    ASSERT_EQ(manager->close(), 1);
    memory->setMode(KsIOStream::modeRead);
    ASSERT_EQ(manager->open(), 1);

    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    ASSERT_EQ(tag, 1);
    // The first refill took all three records, 16 + 26 + 36 = 78 bytes, so the memory stream
    // already stands at offset 78. The new record goes there and overwrites nothing.
    ASSERT_EQ(manager->writeNextTag(9, 2, "zz"), 1);
    if (flushBetween) {
        manager->flush();
    }
    for (int i = 0; i < 3; ++i) {
        // Records 2 and 3 were in the buffer but had not been read when writing began. They are
        // not handed out any more, because reading goes on from the stream's position, now behind
        // the new record.
        expectAtEnd(*manager);  // the stream ends after the record written
    }
    EXPECT_EQ(manager->close(), 1);

    // The mode is set before the second manager is made, because its constructor opens the stream.
    // init() must come first as well, or both managers would delete the same stream.
    memory->setMode(KsIOStream::modeRead);
    manager->init();  // detaches the stream: the test owns it again
    KsFileMgr again(memory);
    std::vector<Record> expected = records;
    expected.push_back({9, "zz"});
    EXPECT_EQ(readAll(again), expected);
}

INSTANTIATE_TEST_SUITE_P(Switch, ReadWriteReadTest, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "FlushBetween" : "ReadingSwitches");
});

TEST(KsFileMgrReadTest, OverAFileOpenForReadingTheRecordWrittenFailsTheReadAndTheClose) {
    TempFolder folder;
    const std::string name = folder.path("records.bin");
    const std::vector<Record> records = {record(1, 10), record(2, 20), record(3, 30)};
    writeFile(name, frame(records));
    auto manager = managerOver(new KsIOSFile(name.c_str(), KsIOStream::modeRead));
    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    ASSERT_EQ(manager->writeNextTag(9, 2, "zz"), 1) << "buffered: nothing to write out yet";
    for (int i = 0; i < 2; ++i) {
        // The read has to write out the buffered record first, and a file open for reading refuses
        // it. The record stays buffered, so the second round fails in the same way, and neither
        // round hands out records 2 and 3.
        EXPECT_EQ(manager->readNextTag(tag, length, data), 0) << "the file refuses the record";
        EXPECT_EQ(tag, 0);
        EXPECT_EQ(length, 0);
    }
    EXPECT_EQ(manager->close(), -1) << "the record never reached the file";
    EXPECT_TRUE(sameBytes(readFile(name), frame(records)));
}

TEST(KsFileMgrReadTest, AReadAfterARefusedWriteOutTriesTheWriteOutAgain) {
    StreamLog log;
    const std::vector<Record> records = {record(1, 10), record(2, 20)};
    auto* stream = new ScriptedStream(log, frame(records), 0);
    auto manager = managerOver(stream);
    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    const Record written = record(9, 12);
    ASSERT_EQ(writeRecord(*manager, written), 1);
    // The failed write-out stops the read before it can go on, and the record stays in the buffer.
    // Once the limit is lifted, the next read delivers it and finds the end, since the first
    // refill had taken both records.
    EXPECT_EQ(manager->readNextTag(tag, length, data), 0);
    EXPECT_TRUE(log.written.empty());
    stream->setWriteLimit(SIZE_MAX);
    expectAtEnd(*manager);
    EXPECT_TRUE(sameBytes(log.written, frame({written})));
    EXPECT_GE(log.flushes, 1) << "written out as flush does";
    EXPECT_EQ(manager->close(), 7);
    EXPECT_TRUE(sameBytes(log.written, frame({written}))) << "written once";
}

TEST(KsFileMgrReadTest, ReadingBackOverMemoryLeavesTheDataIntact) {
    auto* memory = new KsIOSMemory;
    auto manager = managerOver(memory);
    const std::vector<Record> records = {record(1, 10), record(2, 20), record(3, 30)};
    writeAll(*manager, records);
    manager->flush();
    memory->setMode(KsIOStream::modeRead);
    std::uint16_t tag, length;
    KsBuffer data;
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    ASSERT_EQ(manager->readNextTag(tag, length, data), 1);
    // The buffer now holds what was read from the stream. Treating it as output here would change
    // the stream's contents, which the second manager would then read back.
    manager->flush();
    EXPECT_EQ(manager->close(), 1);

    memory->setMode(KsIOStream::modeRead);
    manager->init();  // detaches the stream: the test owns it again
    KsFileMgr again(memory);
    EXPECT_EQ(readAll(again), records) << "the read part of the buffer was not written back";
}

TEST(KsFileMgrReadTest, RecordsAreReadWithoutPhantomsAfterThem) {
    // A memory stream's unwritten bytes must not turn into records.
    auto* memory = new KsIOSMemory;
    auto manager = managerOver(memory);
    const std::vector<Record> records = {record(1, 5), record(2, 7)};
    writeAll(*manager, records);
    manager->flush();
    memory->setMode(KsIOStream::modeRead);
    // The two records take 24 bytes. Six zero bytes after them would form a valid header with tag
    // 0 and length 0, so the stream must report its end by what was written and not by the size of
    // its memory.
    EXPECT_EQ(readAll(*manager), records);
}

TEST(KsFileMgrReadTest, AFailedDataCopyIsNotASuccess) {
    MessageRecorder messages;
    StreamLog log;
    const std::vector<Record> records = {record(1, 100), record(2, 5)};
    auto reader = managerOver(new ScriptedStream(log, frame(records)));
    KsBuffer data;
    std::uint16_t tag, length;
    {
        AllocationFailureInjector injector;
        injector.failAll(true);
        // Here 0 does not mean the end: tag and length are those of the record whose data could
        // not be copied. The reader has moved past it all the same, so the next call gives record
        // 2 and this data is not offered again.
        EXPECT_EQ(reader->readNextTag(tag, length, data), 0);
        EXPECT_EQ(tag, 1);
        EXPECT_EQ(length, 100);
        EXPECT_EQ(data.len(), 0);
    }
    EXPECT_GE(messages.count(), 1u);
    EXPECT_TRUE(messages.onlyOutOfMemory(messages.count()));
    EXPECT_EQ(reader->readNextTag(tag, length, data), 1) << "the next record still reads";
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(std::string(data.str(), data.len()), records[1].data);
}

// ---------------------------------------------------------------------------
// Truncated and damaged streams.

struct Damage {
    const char* name;
    std::string bytes;
    std::vector<Record> intact;  // records that read back before the damage
    // What the failing call hands back.
    std::uint16_t tag;
    // A length of 0 tells the test that no complete header was read, so a case with a complete
    // header needs a length other than 0.
    std::uint16_t length;
    std::string data;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

std::vector<Damage> damages() {
    const std::vector<Record> good = {record(7, 5), record(8, 300)};
    const std::string goodBytes = frame(good);
    const Record cut = record(9, 50);
    const std::string cutBytes = frame({cut});
    // The cut record has 56 bytes. Keeping 46 leaves the header and 40 data bytes, and the failing
    // call hands those 40 back together with the announced length of 50. With fewer than six bytes
    // there is no header, so tag, length and data all come back empty.
    std::vector<Damage> cases = {
        {"Empty", "", {}, 0, 0, ""},
        {"ThreeBytesIntoAHeader", goodBytes + cutBytes.substr(0, 3), good, 0, 0, ""},
        {"TenBytesShortOfTheData", goodBytes + cutBytes.substr(0, 46), good, 9, 50,
         cut.data.substr(0, 40)},
        {"HeaderOnly", goodBytes + cutBytes.substr(0, 6), good, 9, 50, ""},
        {"AbsurdLength",
         std::string("\x01\x00\xFF\xFF\x00\x00", 6) + "twenty bytes of data",
         {},
         1,
         0xFFFF,
         "twenty bytes of data"},
    };
    for (std::size_t kept = 1; kept <= 5; ++kept) {
        cases.push_back({"HeaderCut", goodBytes + cutBytes.substr(0, kept), good, 0, 0, ""});
    }
    // A length beyond what the buffer and one refill can hold, running across the
    // boundary: the reader stops there, with the bytes there were.
    const Record first = record(1, kBuffer - 100 - kHeader);
    std::string across = frame({first});
    across += std::string("\x02\x00\x40\x9C\x00\x00", 6);  // length 40000
    // The reader gives back at most the 94 bytes it holds and one further refill, 16478 in all,
    // though 40000 are announced. The last 500 bytes are there to show that it stops at that point
    // even when the stream has more.
    const std::string tail = patternBytes(94 + kBuffer + 500, 3);
    across += tail;
    cases.push_back(
        {"LengthBeyondOneRefill", across, {first}, 2, 40000, tail.substr(0, 94 + kBuffer)});
    return cases;
}

class DamagedStreamTest : public testing::TestWithParam<Damage> {};

TEST_P(DamagedStreamTest, ReadingStopsAtTheDamageAndStaysStopped) {
    const Damage& d = GetParam();
    StreamLog log;
    auto reader = managerOver(new ScriptedStream(log, d.bytes));
    // Only the intact records are asked for. The failing call is then made by hand, because its
    // outputs are what the case is about.
    EXPECT_EQ(readAll(*reader, d.intact.size()), d.intact);
    std::uint16_t tag = 1;
    std::uint16_t length = 1;
    KsBuffer data;
    EXPECT_EQ(reader->readNextTag(tag, length, data), 0);
    EXPECT_EQ(tag, d.tag);
    EXPECT_EQ(length, d.length);
    EXPECT_EQ(std::string(data.str(), data.len()), d.data);

    KsBuffer current;
    std::uint16_t currentTag, currentLength;
    const std::int16_t hasCurrent = reader->getCurrentTag(currentTag, currentLength, current);
    if (d.length != 0) {
        // The header was read: it is the current record, with the bytes there were,
        // which are fewer than its length, so not a success.
        EXPECT_EQ(hasCurrent, 0);
        EXPECT_EQ(currentTag, d.tag);
        EXPECT_EQ(currentLength, d.length);
        EXPECT_TRUE(sameBytes(std::string(current.str(), current.len()), d.data));
    } else {
        // Without a new header the current record may be the last intact one or none, so only the
        // relation between data and length is checked.
        EXPECT_LE(current.len(), currentLength);
    }

    // Reaching the damage must put the reader at its end for good. Another refill could take bytes
    // from the middle of the data for a header.
    const std::size_t reads = log.reads.size();
    for (int i = 0; i < 3; ++i) {
        expectAtEnd(*reader);
    }
    EXPECT_EQ(log.reads.size(), reads) << "no read after the end";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStreamTest, testing::ValuesIn(damages()),
                         [](const auto& info) {
                             // The index keeps the names unique: the five HeaderCut cases share
                             // one name and become HeaderCut5 to HeaderCut9.
                             return std::string(info.param.name) + std::to_string(info.index);
                         });

TEST(KsFileMgrDamageTest, ACutFileStopsWhereTheCutIs) {
    TempFolder folder;
    const std::string name = folder.path("cut.bin");
    const std::vector<Record> records = {record(1, 20), record(2, 30)};
    const std::string bytes = frame(records);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut after " << cut << " bytes");
        writeFile(name, bytes.substr(0, cut));
        KsFileMgr reader(new KsIOSFile(name.c_str(), KsIOStream::modeRead));
        // The records take 26 and 36 bytes, 62 in all. The first is whole from a cut at 26 on. The
        // second never is, since the longest cut leaves 61 bytes.
        const std::size_t whole = cut >= 26 ? 1 : 0;
        EXPECT_EQ(readAll(reader), std::vector<Record>(records.begin(), records.begin() + whole));
    }
}

TEST(KsFileMgrDamageTest, RandomBytesNeverBreakTheReader) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = random() % 40000;
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        if (round % 2 == 1) {
            // Small lengths make long runs of plausible records.
            for (std::size_t at = 2; at + 1 < size; at += 1 + random() % 64) {
                bytes[at + 1] = static_cast<char>(random() % 2);
            }
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << size << " bytes");
        StreamLog log;
        auto reader = managerOver(new ScriptedStream(log, bytes));
        const std::vector<Record> records = readAll(*reader);
        std::size_t consumed = 0;
        for (const Record& r : records) {
            // This has to be an ASSERT: the substring below starts at `consumed` and needs six
            // bytes for the replacement of its reserved word.
            ASSERT_LE(consumed + kHeader + r.data.size(), size);
            // The reader ignores the reserved word and frame() writes it as zero, so the two
            // random bytes at offset 4 are zeroed before the comparison.
            EXPECT_EQ(frame({r}),
                      bytes.substr(consumed, kHeader + r.data.size()).replace(4, 2, 2, '\0'));
            consumed += kHeader + r.data.size();
        }
        KsBuffer current;
        std::uint16_t tag, length;
        reader->getCurrentTag(tag, length, current);
        EXPECT_LE(current.len(), length);
    }
}

TEST(KsFileMgrDamageTest, FlippedBytesLeaveTheRecordsBeforeThemIntact) {
    std::vector<Record> records;
    for (std::uint16_t tag = 1; tag <= 30; ++tag) {
        records.push_back(record(tag, (tag * 733u) % 4000));
    }
    const std::string bytes = frame(records);
    std::mt19937 random(99);
    for (int round = 0; round < 100; ++round) {
        const std::size_t at = random() % bytes.size();
        std::string damaged = bytes;
        // The value combined by exclusive or lies between 1 and 255, never 0, so the byte really
        // changes.
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + random() % 255));
        SCOPED_TRACE(testing::Message() << "byte " << at << " flipped");
        std::size_t before = 0;
        // Counts the records that end at or before the damaged byte. Record 1 takes 739 bytes and
        // record 2 ends at 2211, so a flip at 800 leaves one record before it.
        for (std::size_t end = 0; before < records.size(); ++before) {
            end += kHeader + records[before].data.size();
            if (end > at) {
                break;
            }
        }
        StreamLog log;
        auto reader = managerOver(new ScriptedStream(log, damaged));
        const std::vector<Record> got = readAll(*reader);
        // More records may well come back, since a flip in data or in a reserved word does not
        // stop the reader. Fewer would make the iterator range below run past the end.
        ASSERT_GE(got.size(), before);
        EXPECT_EQ(std::vector<Record>(got.begin(), got.begin() + before),
                  std::vector<Record>(records.begin(), records.begin() + before));
    }
}

// ---------------------------------------------------------------------------
// A manager without a stream.

TEST(KsFileMgrTest, GetFileNameGivesTheAttachedStreamsName) {
    const char* const name = "records/of/a/file.dat";
    auto onFile = managerOver(new KsIOSFile(name, KsIOStream::modeNone));
    auto onMemory = managerOver(new KsIOSMemory);
    // The old text shows that the name is replaced, and for the memory stream emptied, rather than
    // left as it was.
    KsString got("previous");
    onFile->getFileName(got);
    EXPECT_STREQ(got.str(), name);
    onMemory->getFileName(got);
    EXPECT_STREQ(got.str(), "") << "a memory stream has no file";
}

TEST(KsFileMgrNoStreamTest, EveryOperationIsSafe) {
    StreamLog log;
    auto* owned = new ScriptedStream(log);
    KsFileMgr detached(owned);
    // From here on the test owns the stream again and must delete it. The detached manager should
    // behave like one that never had a stream, so both go through the same loop.
    detached.init();
    KsFileMgr unattached;
    for (KsFileMgr* manager : {&unattached, &detached}) {
        EXPECT_EQ(manager->open(), 0);
        KsString name("previous");
        manager->getFileName(name);
        EXPECT_STREQ(name.str(), "");
        expectAtEnd(*manager);
        EXPECT_EQ(writeRecord(*manager, record(1, 10000)), 1) << "fits the buffer";
        EXPECT_EQ(writeRecord(*manager, record(2, 10000)), 0) << "would need a write-out";
        // With no stream to keep the records for, flush() empties the buffer, whereas records
        // refused by an attached stream stay in it. The next write proves this: its 16383 bytes
        // fit only an empty buffer.
        manager->flush();
        EXPECT_EQ(writeRecord(*manager, record(3, 16377)), 1) << "flush kept nothing";
        EXPECT_EQ(manager->close(), 0);
    }
    EXPECT_FALSE(log.destroyed) << "init detached the stream without deleting it";
    EXPECT_TRUE(log.writes.empty());
    delete owned;
}

}  // namespace
