// SPDX-License-Identifier: MIT
// Runs the ksrec tool on record files written byte by byte here and compares its
// output, its errors and its exit status exactly.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ksrec_fixture.h"

namespace vorad::test {
namespace {

// Three records: text, bytes that do not print (20 of them, so the preview cuts),
// and no data.
const std::vector<Record> kThree = {
    {5, "abc"},
    {0x1234, std::string("Hello, world!\0\x01\x7f\xff\x80"
                         "ABCD",
                         22)},
    {7, ""},
};

// These texts are compared exactly, blanks included. A change to a column in the tool has to be
// made here, in kThreeRows and in the rows that single tests spell out.
const std::string kDumpHeading = "  index      offset    tag     hex  length  data\n";
const std::string kStatsHeading = "  tag     hex     records    data bytes\n";
// One row per record of kThree, by index. The preview holds the first 16 data bytes. For record 1
// these are the 13 characters of "Hello, world!" and 00 01 7f, so the three dots stand for those
// bytes and are no ellipsis. A record without data ends after its length, with no trailing blanks.
const std::string kThreeRows[] = {
    "      0           0      5  0x0005       3  61 62 63                                         "
    "abc\n",
    "      1           9   4660  0x1234      22  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 00 01 7f  "
    "Hello, world!...\n",
    "      2          37      7  0x0007       0\n",
};

// Two lowercase digits per byte, the form in which dump --json writes data, so that expected
// output can be built from binary strings.
std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // char may be signed, and \xff would then shift to a negative index. As an unsigned value
        // it splits into 15 and 15 and gives "ff".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// A record is a header of 6 bytes (tag, length and reserved word, two bytes each) and then its
// data. The offsets are therefore 0, 9 (6 + 3) and 37 (9 + 6 + 22), and the total is 25 + 3 * 6 =
// 43 bytes.
TEST_F(KsrecTest, DumpListsEveryRecordWithOffsetTagLengthAndPreview) {
    const std::string file = fixture("three.rec", frame(kThree));
    expectOutcome(ksrec({"dump", file}), 0,
                  kDumpHeading + kThreeRows[0] + kThreeRows[1] + kThreeRows[2] +
                      "3 records, 25 data bytes, 43 bytes with headers\n",
                  "");
}

// A file of no bytes is whole and has no records; it does not count as cut short, hence status 0.
TEST_F(KsrecTest, DumpOfAnEmptyFileHasOnlyItsHeadingAndSummary) {
    const std::string file = fixture("empty.rec", "");
    expectOutcome(ksrec({"dump", file}), 0,
                  kDumpHeading + std::string("0 records, 0 data bytes, 0 bytes with headers\n"),
                  "");
}

TEST_F(KsrecTest, DumpOfACutFileListsTheWholeRecordsAndReportsTheCutOne) {
    // The third record's header lacks its last two bytes.
    const std::string file = fixture("cut.rec", frame(kThree).substr(0, 37 + 4));
    // The two whole records and their summary still go to standard output. The cut one is reported
    // on standard error and makes the status 1. The summary's 37 bytes end exactly where the cut
    // record starts.
    expectOutcome(ksrec({"dump", file}), 1,
                  kDumpHeading + kThreeRows[0] + kThreeRows[1] +
                      "2 records, 25 data bytes, 37 bytes with headers\n",
                  "ksrec: " + file +
                      ": record 2 at offset 37 ends inside its header: 6 bytes expected, 4 "
                      "present\n");
}

// Unlike the table, JSON carries the data in full: all 22 bytes of record 1, not the 16 of the
// preview. Tags are in decimal, so 0x1234 appears as 4660.
TEST_F(KsrecTest, DumpJsonGivesOneObjectPerRecordWithAllItsDataInHex) {
    const std::string file = fixture("three.rec", frame(kThree));
    expectOutcome(ksrec({"dump", "--json", file}), 0,
                  "{\"index\":0,\"offset\":0,\"tag\":5,\"length\":3,\"data\":\"616263\"}\n"
                  "{\"index\":1,\"offset\":9,\"tag\":4660,\"length\":22,\"data\":"
                  "\"48656c6c6f2c20776f726c642100017fff8041424344\"}\n"
                  "{\"index\":2,\"offset\":37,\"tag\":7,\"length\":0,\"data\":\"\"}\n",
                  "");
}

TEST_F(KsrecTest, StatsCountsRecordsAndDataBytesPerTagInTagOrder) {
    // The tags come mixed and must be listed by number, with the lowest and the highest possible
    // one at the ends. A record without data still counts: tag 300 has 2 records and 4 bytes.
    const std::string file = fixture("mixed.rec", frame({{300, "abcd"},
                                                         {2, "x"},
                                                         {300, ""},
                                                         {0, "zero"},
                                                         {2, "yz"},
                                                         {65535, std::string(1000, 'q')}}));
    expectOutcome(ksrec({"stats", file}), 0,
                  kStatsHeading +
                      "    0  0x0000           1             4\n"
                      "    2  0x0002           2             3\n"
                      "  300  0x012c           2             4\n"
                      "65535  0xffff           1          1000\n"
                      "total                   6          1011\n",
                  "");
}

TEST_F(KsrecTest, StatsOfACutFileCountsTheWholeRecordsAndReportsTheCutOne) {
    // 15 bytes are the first record (9) and the header of the second (6). A cut right after a
    // header counts as inside the data, with 0 of 5 bytes present, because the header has already
    // announced them.
    const std::string file = fixture("cut.rec", frame({{9, "abc"}, {9, "defgh"}}).substr(0, 15));
    expectOutcome(ksrec({"stats", file}), 1,
                  kStatsHeading +
                      "    9  0x0009           1             3\n"
                      "total                   1             3\n",
                  "ksrec: " + file +
                      ": record 1 at offset 9 ends inside its data: 5 bytes expected, 0 present\n");
}

// One file and the single line that `check` prints for it. Where a literal in the table holds NULs
// it is given its length, since it would otherwise end at the first of them.
struct CheckCase {
    const char* name;
    std::string bytes;
    int status;
    std::string verdict;  // after "FILE: "; FILE in it stands for the file's name
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Three records of 10000 data bytes: the reader's 16384-byte buffer ends inside
// the second, so the offsets are the tool's own sums across refills.
const std::string kLarge =
    frame({{1, patternBytes(10000, 1)}, {2, patternBytes(10000, 2)}, {3, patternBytes(10000, 3)}});

// kThree and kLarge have to stay above this table: globals of one file are initialised in the
// order of their definitions. The records of kLarge start at 0, 10006 and 20012. The most a reader
// takes, as the messages give it, is 32768 less the offset and the 6-byte header: 32762 at offset
// 0, 32754 at 8 and 16384 at 16378.
const CheckCase kCheckCases[] = {
    {"Whole", frame(kThree), 0, "whole: 3 records, 25 data bytes, 43 bytes with headers"},
    {"Empty", "", 0, "whole: 0 records, 0 data bytes, 0 bytes with headers"},
    {"OneRecordWithoutData", frame({{1, ""}}), 0,
     "whole: 1 record, 0 data bytes, 6 bytes with headers"},
    {"CutOneByteIntoAHeader", frame(kThree) + "\x05", 1,
     "cut short: record 3 at offset 43 ends inside its header: 6 bytes expected, 1 present"},
    {"CutInsideTheFirstHeader", std::string("\x05\x00\x03", 3), 1,
     "cut short: record 0 at offset 0 ends inside its header: 6 bytes expected, 3 present"},
    {"CutInsideData", frame(kThree).substr(0, 9 + 6 + 10), 1,
     "cut short: record 1 at offset 9 ends inside its data: 22 bytes expected, 10 present"},
    {"CutRightAfterAHeader", frame(kThree).substr(0, 15), 1,
     "cut short: record 1 at offset 9 ends inside its data: 22 bytes expected, 0 present"},
    {"LargeWhole", kLarge, 0, "whole: 3 records, 30000 data bytes, 30018 bytes with headers"},
    {"LargeCutInDataAfterARefill", kLarge.substr(0, 20012 + 6 + 4000), 1,
     "cut short: record 2 at offset 20012 ends inside its data: 10000 bytes expected, 4000 "
     "present"},
    {"LargeCutInHeaderAfterARefill", kLarge.substr(0, 20012 + 2), 1,
     "cut short: record 2 at offset 20012 ends inside its header: 6 bytes expected, 2 present"},
    // 40000 data bytes are all there, but no writer makes such a record and no
    // reader takes it.
    {"RecordLongerThanAReaderTakes",
     frame({{1, "ok"}}) + std::string("\x02\x00\x40\x9c\x00\x00", 6) + std::string(40000, 'z'), 1,
     "too long: record 1 at offset 8 has 40000 data bytes, more than a writer makes (16377); a "
     "reader takes at most 32754 there"},
    // A reader would take 20000 bytes at offset 0, but no writer makes them: the
    // same report as anywhere else, and the first header makes no sense.
    {"TooLongForAWriterAtTheStart", frame({{3, patternBytes(20000, 3)}}), 1,
     "too long: record 0 at offset 0 has 20000 data bytes, more than a writer makes (16377); a "
     "reader takes at most 32762 there; FILE may not be a record file"},
    {"TooLongForAWriterRightBeforeAPieceBoundary",
     frame({{1, patternBytes(16372, 1)}, {3, patternBytes(20000, 3)}}), 1,
     "too long: record 1 at offset 16378 has 20000 data bytes, more than a writer makes (16377); "
     "a reader takes at most 16384 there"},
    {"TooLongAndCutShort", frame({{1, "ok"}, {3, patternBytes(20000, 3)}}).substr(0, 100), 1,
     "too long: record 1 at offset 8 has 20000 data bytes, more than a writer makes (16377); a "
     "reader takes at most 32754 there"},
    {"TheLongestRecordAWriterMakesRightBeforeAPieceBoundary",
     frame({{1, patternBytes(16372, 1)}, {2, patternBytes(16377, 2)}}), 0,
     "whole: 2 records, 32749 data bytes, 32761 bytes with headers"},
    // Text: its first header claims 27756 data bytes.
    {"TextIsNoRecordFile", "hello, world\n", 1,
     "too long: record 0 at offset 0 has 27756 data bytes, more than a writer makes (16377); a "
     "reader takes at most 32762 there; FILE may not be a record file"},
    // The reserved word of the first header is not 0.
    {"FirstHeaderWithAReservedWord",
     std::string("\x01\x00\x10\x00\x07\x07"
                 "abc",
                 9),
     1,
     "cut short: record 0 at offset 0 ends inside its data: 16 bytes expected, 3 present; FILE "
     "may not be a record file"},
};

// `text` with each `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a `to` that itself contains `from` is not
    // replaced again and the loop ends. `from` must not be empty, since an empty string is found
    // at every position.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `text` with each FILE replaced by `name`.
std::string named(const std::string& text, const std::string& name) {
    return replaceAll(text, "FILE", name);
}

class KsrecCheckTest : public KsrecTest, public testing::WithParamInterface<CheckCase> {};

// The verdict is what the command was asked for, so it goes to standard output even with status 1,
// and standard error stays empty. The name stands in front and may occur inside the verdict too,
// where named() fills it in.
TEST_P(KsrecCheckTest, ReportsWhetherTheFileIsWholeOrExactlyWhereItIsCut) {
    const CheckCase& c = GetParam();
    const std::string file = fixture("check.rec", c.bytes);
    expectOutcome(ksrec({"check", file}), c.status, file + ": " + named(c.verdict, file) + "\n",
                  "");
}

INSTANTIATE_TEST_SUITE_P(Files, KsrecCheckTest, testing::ValuesIn(kCheckCases), caseName);

// Linux lets a program open a directory for reading and fails with EISDIR at the first read(). The
// two errors thus arise at different points and still have to come out in the same form, with
// status 2.
TEST_F(KsrecTest, EveryCommandReportsAMissingFileOrADirectoryOnStandardError) {
    const std::string missing = folder.path("missing.rec");
    const std::string directory = folder.path("");
    for (const char* command : {"dump", "stats", "check", "cat"}) {
        SCOPED_TRACE(command);
        expectOutcome(ksrec({command, missing}), 2, "",
                      "ksrec: " + missing + ": No such file or directory\n");
        expectOutcome(ksrec({command, directory}), 2, "",
                      "ksrec: " + directory + ": Is a directory\n");
    }
    // Here it is a folder on the way that is missing. The message names the path as the user gave
    // it.
    const std::string nowhere = folder.path("no/such/folder.rec");
    expectOutcome(ksrec({"pack", nowhere}, "1 61\n"), 2, "",
                  "ksrec: " + nowhere + ": No such file or directory\n");
}

TEST_F(KsrecTest, AnUnreadableFileIsReportedWithTheReason) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const std::string file = fixture("locked.rec", frame(kThree));
    chmod(file.c_str(), 0);
    expectOutcome(ksrec({"check", file}), 2, "", "ksrec: " + file + ": Permission denied\n");
}

TEST_F(KsrecTest, PackWritesTheRecordsOfEachInputForm) {
    const std::string file = folder.path("out.rec");
    // Covers hex with and without blanks, a CRLF ending, blank and # lines that are skipped, a tag
    // on its own, an empty string and a last line without a newline. \x takes at most two digits,
    // so \x4a2 is J and then the digit 2, and \101 is octal for A. The quoted text comes to 12
    // bytes.
    const Outcome outcome = ksrec({"pack", file},
                                  "5 616263\n"
                                  "0x10 61 62\t63\r\n"
                                  "\n"
                                  "# a comment line\n"
                                  "  0XfFfF \"a\\tb\\n\\\\\\\"\\x41\\x4a2\\101\\0\\377\"  \n"
                                  "7\n"
                                  "65535 \"\"\n"
                                  "0 00");
    expectOutcome(outcome, 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(file), frame({{5, "abc"},
                                                 {16, "abc"},
                                                 {65535, std::string("a\tb\n\\\"AJ2A\0\xff", 12)},
                                                 {7, ""},
                                                 {65535, ""},
                                                 {0, std::string(1, '\0')}})));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"out.rec"});
}

TEST_F(KsrecTest, PackRoundTripsThroughDumpJson) {
    const std::string file = folder.path("round.rec");
    // The longest data that pack takes, 32754 hex digits on one line. With its header the record
    // fills 16383 bytes, so the offsets after it are 10 + 16383 = 16393 and 16393 + 6 = 16399.
    const std::string longest = patternBytes(16377, 7);
    const std::string input = "1 00ff7f80\n65535 " + hexOf(longest) + "\n0\n4660 68656c6c6f\n";
    ASSERT_EQ(ksrec({"pack", file}, input).status, 0);
    expectOutcome(ksrec({"dump", "--json", file}), 0,
                  "{\"index\":0,\"offset\":0,\"tag\":1,\"length\":4,\"data\":\"00ff7f80\"}\n"
                  "{\"index\":1,\"offset\":10,\"tag\":65535,\"length\":16377,\"data\":\"" +
                      hexOf(longest) +
                      "\"}\n"
                      "{\"index\":2,\"offset\":16393,\"tag\":0,\"length\":0,\"data\":\"\"}\n"
                      "{\"index\":3,\"offset\":16399,\"tag\":4660,\"length\":5,\"data\":"
                      "\"68656c6c6f\"}\n",
                  "");
}

// Five records of 10000 bytes, more than the writer buffers, then a bad line: some
// records were written to the temporary file before the bad line came.
std::string manyRecordsThenABadLine() {
    std::string lines;
    for (int i = 0; i < 5; ++i) {
        lines += "1 \"" + std::string(10000, 'r') + "\"\n";
    }
    return lines + "2 zz\n";
}

struct BadInputCase {
    const char* name;
    std::string input;
    std::string reason;  // after "ksrec: standard input:": the line and why
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

// The size cases lie just past their limits: 16378 bytes where 16377 are allowed, once as 2 *
// 16378 hex digits and once as quoted text, and 1 << 20 characters plus tag and quotes for the
// line limit. The entry with a NUL needs its explicit length of 10, or the string would end after
// the 1.
const BadInputCase kBadInputCases[] = {
    {"TagOverTheLimit", "1 61\n65536 61\n", "2: tag 65536 is over 65535"},
    {"HexTagOverTheLimit", "0x10000\n", "1: tag 0x10000 is over 65535"},
    {"HugeTag", "99999999999999999999999 61\n", "1: tag 99999999999999999999999 is over 65535"},
    {"NegativeTag", "-1 61\n", "1: tag '-1' is not a decimal or 0x-hex number"},
    {"TagWithoutDigits", "0x 61\n", "1: tag '0x' is not a decimal or 0x-hex number"},
    {"WordForATag", "\n\nabc 61\n", "3: tag 'abc' is not a decimal or 0x-hex number"},
    // Bytes that would end the message or command the terminal are shown escaped.
    {"TagWithANulAndATerminalEscape", std::string("1\0\x1b[2J 61\n", 10),
     "1: tag '1\\x00\\x1b[2J' is not a decimal or 0x-hex number"},
    {"QuoteRightAfterTheTag", "5\"abc\"\n", "1: expected a blank after the tag"},
    {"NotHex", "1 6g\n", "1: 'g' is not a hex digit"},
    {"ControlCharacterForHex", "1 \x01\n", "1: '\\x01' is not a hex digit"},
    {"OddHex", "1 616\n", "1: odd number of hex digits"},
    {"HalfAPairBeforeABlank", "1 6 16\n", "1: odd number of hex digits"},
    {"NoClosingQuote", "1 \"abc\n", "1: no closing quote"},
    {"BackslashAtTheEnd", "1 \"abc\\\n", "1: no closing quote"},
    {"TextAfterTheQuote", "1 \"abc\" 61\n", "1: text after the closing quote"},
    {"UnknownEscape", "1 \"a\\qb\"\n", "1: unknown escape \\q"},
    {"HexEscapeWithoutDigits", "1 \"\\xg\"\n", "1: escape \\x needs a hex digit"},
    {"OctalEscapeOverAByte", "1 \"\\777\"\n", "1: escape \\777 is over \\377"},
    {"HexDataOverTheLimit", "1 " + std::string(2 * 16378, 'a') + "\n",
     "1: data is over 16377 bytes"},
    {"TextOverTheLimit", "1 \"" + std::string(16378, 'a') + "\"\n", "1: data is over 16377 bytes"},
    {"LineOverTheLineLimit", "1 \"" + std::string(1 << 20, 'a') + "\"\n",
     "1: longer than 1048576 bytes"},
    // The bad line comes after more records than the writer buffers, so some were
    // written to the temporary file already.
    {"BadLineAfterManyRecords", manyRecordsThenABadLine(), "6: 'z' is not a hex digit"},
};

// The table runs through two tests, one where FILE does not exist yet and one where it does,
// because a failed pack has to leave either situation as it found it.
class KsrecBadPackTest : public KsrecTest, public testing::WithParamInterface<BadInputCase> {};

TEST_P(KsrecBadPackTest, RejectsTheLineAndCreatesNoFile) {
    const BadInputCase& c = GetParam();
    const std::string file = folder.path("new.rec");
    expectOutcome(ksrec({"pack", file}, c.input), 2, "",
                  "ksrec: standard input:" + c.reason + "\n");
    // Neither new.rec nor a temporary file may appear, even for the input whose first five records
    // are good.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{});
}

TEST_P(KsrecBadPackTest, RejectsTheLineAndLeavesAnExistingFileAsItWas) {
    const BadInputCase& c = GetParam();
    const std::string before = frame(kThree);
    const std::string file = fixture("old.rec", before);
    expectOutcome(ksrec({"pack", file}, c.input), 2, "",
                  "ksrec: standard input:" + c.reason + "\n");
    EXPECT_TRUE(sameBytes(readFile(file), before));
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"old.rec"});
}

INSTANTIATE_TEST_SUITE_P(Inputs, KsrecBadPackTest, testing::ValuesIn(kBadInputCases), caseName);

// The accepted side of two limits; one more byte or the next higher tag is refused in
// kBadInputCases.
TEST_F(KsrecTest, PackTakesTheLongestDataAndTheHighestTag) {
    const std::string file = folder.path("limits.rec");
    const std::string longest(16377, 'L');
    expectOutcome(ksrec({"pack", file}, "65535 \"" + longest + "\"\n"), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(file), frame({{65535, longest}})));
}

TEST_F(KsrecTest, PackWithNoRecordsWritesAnEmptyFile) {
    const std::string file = fixture("old.rec", frame(kThree));
    expectOutcome(ksrec({"pack", file}, "# nothing\n\n"), 0, "", "");
    // Input without records is valid, so the old content has to go. The listing below shows that
    // the file is there and empty, not deleted.
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"old.rec"});
}

// The mask keeps the setuid, setgid and sticky bits along with the permissions and drops the file
// type. stat() follows a symbolic link, whereas the fixture's statOf() describes the link itself.
// If stat() fails, the failure is recorded and the mode reads as 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST_F(KsrecTest, PackKeepsTheModeOfTheFileItReplaces) {
    const std::string file = fixture("kept.rec", "");
    // Under the common umask 022 a new file would get 0644, so a mode that was not carried over
    // shows.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(ksrec({"pack", file}, "1 61\n").status, 0);
    EXPECT_EQ(modeOf(file), mode_t{0640});
}

TEST_F(KsrecTest, PackGivesANewFileTheModeTheUmaskAllows) {
    // The umask belongs to the process, and ksrec inherits it through fork and exec. It is put
    // back before the first assertion, because ASSERT_EQ returns from the test when it fails. 0666
    // without the bits of 022 is 0644.
    const mode_t mask = umask(022);
    const std::string file = folder.path("new.rec");
    const int status = ksrec({"pack", file}, "1 61\n").status;
    umask(mask);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(modeOf(file), mode_t{0644});
}

TEST_F(KsrecTest, EveryCommandHasHelpWithItsExitStatuses) {
    for (const char* command : {"dump", "stats", "check", "cat", "pack"}) {
        SCOPED_TRACE(command);
        const Outcome outcome = ksrec({command, "--help"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // rfind(text, 0) looks at position 0 alone, so a result of 0 means that the output starts
        // with the text.
        EXPECT_EQ(outcome.out.rfind(std::string("usage: ksrec ") + command + " ", 0), 0u);
        EXPECT_NE(outcome.out.find("\nExit status:\n  0  success\n"), std::string::npos);
    }
    const Outcome general = ksrec({"--help"});
    EXPECT_EQ(general.status, 0);
    EXPECT_EQ(general.out.rfind("usage: ksrec COMMAND [OPTIONS] FILE\n", 0), 0u);
    EXPECT_NE(general.out.find("\nExit status:\n"), std::string::npos);
}

// `err` is the whole of standard error: the reason, then a hint that names the command if a known
// one was given and the bare tool if not.
struct UsageCase {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(KsrecTest, UsageErrorsExitWithStatusTwoAndAHint) {
    const UsageCase cases[] = {
        {{}, "ksrec: missing COMMAND\nTry 'ksrec --help'.\n"},
        {{"list", "f"}, "ksrec: unknown command 'list'\nTry 'ksrec --help'.\n"},
        {{"dump"}, "ksrec: missing FILE\nTry 'ksrec dump --help'.\n"},
        {{"check", "--json", "f"},
         "ksrec: unrecognized option '--json'\nTry 'ksrec check --help'.\n"},
        {{"pack", "a", "b"}, "ksrec: unexpected argument 'b'\nTry 'ksrec pack --help'.\n"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.err);
        // The files f, a and b are not created. Wrong usage has to be reported before a FILE is
        // opened, or the message would be about a missing file.
        expectOutcome(ksrec(c.args), 2, "", c.err);
    }
}

TEST_F(KsrecTest, DoubleDashLetsAFileNameStartWithADash) {
    fixture("-odd.rec", frame({{1, "a"}}));
    // ksrec runs inside the folder so that the name it gets really begins with the dash. The
    // working directory is shared by the whole test process, so it is restored before the result
    // is checked.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path(""));
    const Outcome outcome = ksrec({"check", "--", "-odd.rec"});
    std::filesystem::current_path(previous);
    expectOutcome(outcome, 0, "-odd.rec: whole: 1 record, 1 data byte, 7 bytes with headers\n", "");
}

// --- pack and what FILE names ---

const std::string kPackInput = "1 61\n2 \"new\"\n";
// What kPackInput has to become, 7 + 9 = 16 bytes. It must follow any change to that text.
const std::string kPacked = frame({{1, "a"}, {2, "new"}});

TEST_F(KsrecTest, PackReplacesARegularFileAtomicallyKeepingItsMode) {
    const std::string file = fixture("kept.rec", frame(kThree));
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    // The old file still holds its inode number while the replacement is written, so the
    // replacement is bound to get another. The same number afterwards would mean rewriting in
    // place, where an interrupted run could leave half a file.
    const ino_t before = statOf(file).st_ino;
    expectOutcome(ksrec({"pack", file}, kPackInput), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(file), kPacked));
    const struct stat after = statOf(file);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, mode_t{0604});
    EXPECT_NE(after.st_ino, before) << "a new file is renamed over the old one";
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"kept.rec"});
}

// link.rec leads to first, and first to data/target.rec. Renaming onto link.rec itself would turn
// the link into a file and leave the target with its old records, so pack has to follow the chain
// to its end.
TEST_F(KsrecTest, PackThroughASymbolicLinkReplacesTheFileItNamesAndKeepsTheLink) {
    std::filesystem::create_directory(folder.path("data"));
    const std::string target = fixture("data/target.rec", frame(kThree));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link to a relative link: each is read from its own folder.
    ASSERT_EQ(symlink("data/target.rec", folder.path("first").c_str()), 0);
    ASSERT_EQ(symlink("first", folder.path("link.rec").c_str()), 0);
    expectOutcome(ksrec({"pack", folder.path("link.rec")}, kPackInput), 0, "", "");
    EXPECT_TRUE(S_ISLNK(statOf(folder.path("link.rec")).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(folder.path("first")).st_mode));
    EXPECT_TRUE(sameBytes(readFile(target), kPacked));
    EXPECT_TRUE(S_ISREG(statOf(target).st_mode));
    EXPECT_EQ(statOf(target).st_mode & 07777, mode_t{0640});
    // Listing both folders shows that no temporary file is left, neither beside the links nor
    // beside the target.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"data", "first", "link.rec"}));
    EXPECT_EQ(folderEntries("data"), std::vector<std::string>{"target.rec"});
}

TEST_F(KsrecTest, PackThroughALinkToNothingCreatesTheFileItNames) {
    // The target does not exist yet, so a look at FILE that follows the link finds nothing. pack
    // has to create made.rec where the link points and must not put a file in the link's place.
    ASSERT_EQ(symlink("made.rec", folder.path("link.rec").c_str()), 0);
    expectOutcome(ksrec({"pack", folder.path("link.rec")}, kPackInput), 0, "", "");
    EXPECT_TRUE(S_ISLNK(statOf(folder.path("link.rec")).st_mode));
    EXPECT_TRUE(sameBytes(readFile(folder.path("made.rec")), kPacked));
}

// Renaming a new file over one.rec would leave two.rec with the old records, and one file would
// have become two with different content.
TEST_F(KsrecTest, PackRefusesAFileWithSeveralNamesAndChangesNothing) {
    const std::string before = frame(kThree);
    const std::string file = fixture("one.rec", before);
    const std::string other = folder.path("two.rec");
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    expectOutcome(ksrec({"pack", file}, kPackInput), 2, "",
                  "ksrec: " + file +
                      ": has 2 names (hard links), which replacing it would split; left as it "
                      "is\n");
    for (const std::string& name : {file, other}) {
        EXPECT_TRUE(sameBytes(readFile(name), before));
        // The link count, and the equal inode checked below, show that the refusal came before
        // either name was touched.
        EXPECT_EQ(statOf(name).st_nlink, nlink_t{2});
    }
    EXPECT_EQ(statOf(file).st_ino, statOf(other).st_ino);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"one.rec", "two.rec"}));
}

struct SpecialFileCase {
    const char* name;  // also the file's name in the test's folder
    mode_t type;       // S_IFIFO, S_IFDIR or S_IFCHR
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) {
    *os << c.name;
}

class KsrecSpecialFileTest : public KsrecTest,
                             public testing::WithParamInterface<SpecialFileCase> {};

// Renaming over a FIFO or a device would put a regular file in its place. Opening the FIFO for
// writing would block, since nobody reads it here, so ksrec has to learn the kind of file before
// that.
TEST_P(KsrecSpecialFileTest, PackRefusesWhatIsNotARegularFileAndLeavesItAlone) {
    const SpecialFileCase& c = GetParam();
    // Every kind is made in the test's folder. A device node can be made only by root,
    // who could also replace the system's own /dev/null if the tool went wrong; anyone
    // else tries /dev/null itself, which only root may replace.
    std::string path = folder.path(c.name);
    if (c.type == S_IFIFO) {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (c.type == S_IFDIR) {
        std::filesystem::create_directory(path);
    } else if (geteuid() == 0) {
        ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "like /dev/null";
    } else {
        path = "/dev/null";
    }
    const struct stat before = statOf(path);
    expectOutcome(ksrec({"pack", path}, kPackInput), 2, "",
                  "ksrec: " + path + ": not a regular file\n");
    const struct stat after = statOf(path);
    // S_IFMT leaves just the type of the file. For the device, st_rdev shows as well that the node
    // still stands for the same device numbers.
    EXPECT_EQ(after.st_mode & S_IFMT, c.type);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    // /dev/null lies outside the test's folder, which then has to be empty. In the other cases the
    // folder holds the one special file.
    EXPECT_EQ(folderEntries().size(), path == "/dev/null" ? 0u : 1u) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, KsrecSpecialFileTest,
                         testing::Values(SpecialFileCase{"Fifo", S_IFIFO},
                                         SpecialFileCase{"Directory", S_IFDIR},
                                         SpecialFileCase{"Device", S_IFCHR}),
                         caseName);

TEST_F(KsrecTest, PackKeepsTheOwnerOfTheFileItReplaces) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file another owner";
    }
    const std::string file = fixture("owned.rec", "");
    // These ids need no entry in the user database. chown() may clear the setuid and setgid bits,
    // so the mode is set after it. Whoever copies both owner and mode has to keep that order too,
    // or the setgid bit in 02640 could be lost.
    ASSERT_EQ(chown(file.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(file.c_str(), 02640), 0);
    ASSERT_EQ(ksrec({"pack", file}, kPackInput).status, 0);
    const struct stat after = statOf(file);
    EXPECT_EQ(after.st_uid, uid_t{4321});
    EXPECT_EQ(after.st_gid, gid_t{8765});
    EXPECT_EQ(after.st_mode & 07777, mode_t{02640});
}

TEST_F(KsrecTest, PackRefusesAFileItMayNotWrite) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write every file";
    }
    const std::string before = frame(kThree);
    const std::string file = fixture("locked.rec", before);
    // Renaming needs write permission on the folder and not on the file, and this folder belongs
    // to the user. The kernel would let the replacement happen, so ksrec has to look at the file's
    // own permission.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    expectOutcome(ksrec({"pack", file}, kPackInput), 2, "",
                  "ksrec: " + file + ": Permission denied\n");
    EXPECT_TRUE(sameBytes(readFile(file), before));
}

TEST_F(KsrecTest, PackNamesWhyItCannotCreateTheTemporaryFile) {
    // Nobody, root included, may create files in /sys.
    if (!std::filesystem::is_directory("/sys/kernel")) {
        GTEST_SKIP() << "no /sys to write into";
    }
    const Outcome outcome = ksrec({"pack", "/sys/kernel/new.rec"}, kPackInput);
    EXPECT_EQ(outcome.status, 2);
    const std::string prefix =
        "ksrec: /sys/kernel/new.rec: cannot create a temporary file in /sys/kernel: ";
    // The reason after the prefix depends on the system, so it is not compared. The + 1 below
    // stands for the line end: more than that has to follow.
    EXPECT_EQ(outcome.err.rfind(prefix, 0), 0u) << outcome.err;
    EXPECT_GT(outcome.err.size(), prefix.size() + 1) << "the reason follows";
}

TEST_F(KsrecTest, PackTakesAFileNameOfTheLongestLength) {
    // 255 bytes is the longest name Linux file systems usually take. A temporary name made by
    // adding something to FILE's own would be too long.
    const std::string name(255, 'n');
    const std::string file = folder.path(name);
    expectOutcome(ksrec({"pack", file}, kPackInput), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(file), kPacked));
}

TEST_F(KsrecTest, PackToADashWritesStandardOutput) {
    // The packed bytes go out as they are, NULs included, and nothing else may be mixed into them.
    expectOutcome(ksrec({"pack", "-"}, kPackInput), 0, kPacked, "");
    expectOutcome(ksrec({"pack", "--json", "-"}, "{\"tag\":1,\"data\":\"61\"}"), 0,
                  frame({{1, "a"}}), "");
}

TEST_F(KsrecTest, PackNamesTheInputFileAndLineOfABadLine) {
    const std::string input = fixture("input.txt", "1 61\n\n2 6z\n");
    expectOutcome(ksrec({"pack", "--input", input, folder.path("out.rec")}), 2, "",
                  "ksrec: " + input + ":3: 'z' is not a hex digit\n");
    expectOutcome(ksrec({"pack", "--input=" + input, "-"}), 2, frame({{1, "a"}}).substr(0, 0),
                  "ksrec: " + input + ":3: 'z' is not a hex digit\n");
    expectOutcome(ksrec({"pack", "--input", folder.path("none.txt"), folder.path("out.rec")}), 2,
                  "", "ksrec: " + folder.path("none.txt") + ": No such file or directory\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"input.txt"});
}

// --- JSON round trip ---

// Records of every tag, every byte value, no data, the longest data, and lengths
// that put headers and data across the reader's piece boundaries.
std::vector<Record> everyKindOfRecord() {
    std::vector<Record> records;
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    records.push_back({0, everyByte});
    records.push_back({1, ""});
    records.push_back({65535, patternBytes(16377, 9)});
    // Lengths at the limit of 16377 and a little below it, some shorter ones and none. The length
    // also serves as the record's tag.
    for (unsigned length : {16371u, 16372u, 16373u, 16377u, 5u, 4096u, 0u}) {
        records.push_back({static_cast<std::uint16_t>(length), patternBytes(length, length)});
    }
    // The counter is wider than a tag, because a std::uint16_t would wrap after 65535 and the loop
    // would not end. The lengths cycle through 0 to 4, so headers fall on odd and even offsets
    // alike. This loop alone adds 65536 * 6 + 131070 = 524286 bytes.
    for (unsigned tag = 0; tag <= 65535; ++tag) {
        records.push_back({static_cast<std::uint16_t>(tag), patternBytes(tag % 5, tag)});
    }
    return records;
}

TEST_F(KsrecTest, DumpJsonPackedBackGivesTheSameBytes) {
    const std::string original = frame(everyKindOfRecord());
    const std::string file = fixture("all.rec", original);
    const Outcome dumped = ksrec({"dump", "--json", file});
    // Asserted before the second step, since text from a failed dump would make the comparison
    // below misleading.
    ASSERT_EQ(dumped.status, 0);
    const std::string copy = folder.path("copy.rec");
    expectOutcome(ksrec({"pack", "--json", copy}, dumped.out, InputKind::kPipe), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(copy), original));
}

// `json` as a JSON tool pretty-prints it: each member on its own line, indented.
std::string prettyPrinted(const std::string& json) {
    // Works on single characters and does not track strings. That is enough for the output of
    // dump, whose strings hold just member names and hex digits. {"tag":5,"data":""} becomes four
    // lines, with a blank after each colon.
    std::string pretty;
    for (char c : json) {
        if (c == '{') {
            pretty += "{\n  ";
        } else if (c == ',') {
            pretty += ",\n  ";
        } else if (c == ':') {
            pretty += ": ";
        } else if (c == '}') {
            pretty += "\n}";
        } else {
            pretty += c;
        }
    }
    return pretty;
}

TEST_F(KsrecTest, PackJsonTakesObjectsOverSeveralLinesReorderedAndWithoutIndexOrOffset) {
    const std::string file = fixture("three.rec", frame(kThree));
    const Outcome dumped = ksrec({"dump", "--json", file});
    ASSERT_EQ(dumped.status, 0);
    const std::string copy = folder.path("copy.rec");
    expectOutcome(ksrec({"pack", "--json", copy}, prettyPrinted(dumped.out)), 0, "", "");
    EXPECT_TRUE(sameBytes(readFile(copy), frame(kThree)));
    expectOutcome(
        ksrec({"pack", "--json", copy},
              "{\"data\":\"6869\",\"tag\":2}\n { \"tag\" : 0 , \"data\" : \"\" }\n"
              "{\"tag\":9,\"data\":\"\\u0041a\",\"length\":1,\"index\":9,\"offset\":1e3}"),
        0, "", "");
    EXPECT_TRUE(sameBytes(readFile(copy), frame({{2, "hi"}, {0, ""}, {9, "\xaa"}})));
}

// 2 * 16378 digits stay below 1048576 bytes and so meet the data limit, while 1 << 20 digits meet
// the limit for a whole record. In 01 the number ends after the 0, so the message is about the 1.
// Member names are matched by case, which makes "Data" unknown. The raw bytes e2 82 ac are the
// character U+20AC.
const BadInputCase kBadJsonCases[] = {
    {"NotHex", "{\"tag\":1,\"data\":\"61\"}\n{\"tag\":2,\"data\":\"6z\"}\n",
     "2: 'z' is not a hex digit"},
    {"OddHex", "{\"tag\":1,\"data\":\"616\"}", "1: odd number of hex digits"},
    {"TagOverTheLimit", "{\"tag\":65536,\"data\":\"\"}",
     "1: tag 65536 is not an integer from 0 to 65535"},
    {"NegativeTag", "{\"tag\":-1,\"data\":\"\"}", "1: tag -1 is not an integer from 0 to 65535"},
    {"FractionalTag", "{\"tag\":1.5,\"data\":\"\"}",
     "1: tag 1.5 is not an integer from 0 to 65535"},
    {"NoTag", "{\"data\":\"61\"}", "1: the record has no \"tag\""},
    {"NoData", "\n\n{\"tag\":1}", "3: the record has no \"data\""},
    {"LengthThatDoesNotMatch", "{\"tag\":1,\"length\":2,\"data\":\"61\"}",
     "1: length 2 does not match the 1 data bytes"},
    {"UnknownMember", "{\"tag\":1,\"Data\":\"61\"}", "1: unknown member \"Data\""},
    {"UnknownMemberWithAnEscape", "{\"\\u001b[2J\":1}", "1: unknown member \"\\x1b[2J\""},
    {"MemberTwice", "{\"tag\":1,\"tag\":2,\"data\":\"\"}", "1: member \"tag\" given twice"},
    {"NotAnObject", "[1]", "1: expected '{' to start a record, not '['"},
    {"TextLineForm", "1 61\n", "1: expected '{' to start a record, not '1'"},
    {"MissingComma", "{\"tag\":1 \"data\":\"\"}", "1: expected ',' or '}', not '\"'"},
    {"NotANumber", "{\"tag\":01,\"data\":\"\"}", "1: expected ',' or '}', not '1'"},
    {"StringForATag", "{\"tag\":\"1\",\"data\":\"\"}", "1: expected a number, not '\"'"},
    {"CutShort", "{\"tag\":1,\n\"data\":\"61", "2: the input ends inside a record"},
    {"ControlCharacterInAString", "{\"tag\":1,\"data\":\"6\t1\"}", "1: '\\x09' inside a string"},
    {"DataOverTheLimit", "{\"tag\":1,\"data\":\"" + std::string(2 * 16378, 'a') + "\"}",
     "1: data is over 16377 bytes"},
    // The character as the input has it, not a byte of its UTF-8 form.
    {"EscapedCharacterPastAscii", "{\"tag\":1,\"data\":\"\\u00e9\"}",
     "1: '\\u00e9' is not a hex digit"},
    {"RawCharacterPastAscii", "{\"tag\":1,\"data\":\"6\xe2\x82\xac\"}",
     "1: '\\u20ac' is not a hex digit"},
    {"BytesThatAreNoUtf8", "{\"tag\":1,\"data\":\"\xff\"}", "1: '\\xff' is not UTF-8 text"},
    {"UnknownEscape", "{\"tag\":1,\"data\":\"\\q\"}", "1: unknown escape \\q"},
    {"ShortUnicodeEscape", "{\"tag\":1,\"data\":\"\\u00g\"}",
     "1: escape \\u needs four hex digits"},
    {"NestedObject", "{\"tag\":{},\"data\":\"\"}", "1: expected a number, not '{'"},
    {"ArrayForData", "{\"tag\":1,\"data\":[]}", "1: expected '\"' to start the data, not '['"},
    {"MissingColon", "{\"tag\" 1}", "1: expected ':' after a member name, not '1'"},
    {"ObjectOverTheSizeLimit", "{\"tag\":1,\"data\":\"" + std::string(1 << 20, '0') + "\"}",
     "1: the record is over 1048576 bytes"},
};

class KsrecBadJsonTest : public KsrecTest, public testing::WithParamInterface<BadInputCase> {};

// Tries just a FILE that does not exist yet; KsrecBadPackTest covers an existing one with text
// input.
TEST_P(KsrecBadJsonTest, RejectsTheObjectNamingItsLineAndCreatesNoFile) {
    const BadInputCase& c = GetParam();
    const std::string file = folder.path("new.rec");
    expectOutcome(ksrec({"pack", "--json", file}, c.input), 2, "",
                  "ksrec: standard input:" + c.reason + "\n");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Inputs, KsrecBadJsonTest, testing::ValuesIn(kBadJsonCases), caseName);

// --- standard input and pipes ---

// Records whose headers and data straddle the reader's 16384-byte pieces, cut
// short at the end.
std::string largeCutStream() {
    // The framed records start at 0, 16378, 16484, 32490, 48873 and 49179. The second header ends
    // exactly at 16384, and the fourth and fifth records lie across 32768 and 49152. The cut at
    // 49200 leaves the last record its header and 15 of its 30 data bytes.
    return frame({{1, patternBytes(16372, 1)},
                  {2, patternBytes(100, 2)},
                  {3, patternBytes(16000, 3)},
                  {4, patternBytes(16377, 4)},
                  {5, patternBytes(300, 5)},
                  {4, patternBytes(30, 6)}})
        .substr(0, 49200);
}

struct PipeCase {
    const char* name;
    std::vector<std::string> options;  // between the command and FILE
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.name;
}

class KsrecPipeTest : public KsrecTest, public testing::WithParamInterface<PipeCase> {};

TEST_P(KsrecPipeTest, ReadingADashFromAPipeGivesWhatReadingTheFileGives) {
    const PipeCase& c = GetParam();
    // A cut stream, a whole one and an empty one, so that the statuses 0 and 1 and the error texts
    // are compared as well. in.rec is written anew in each round.
    for (const std::string& bytes : {largeCutStream(), frame(kThree), std::string()}) {
        const std::string file = fixture("in.rec", bytes);
        std::vector<std::string> byName = c.options, byPipe = c.options;
        byName.push_back(file);
        byPipe.push_back("-");
        const Outcome fromFile = ksrec(byName);
        const Outcome fromPipe = ksrec(byPipe, bytes, InputKind::kPipe);
        EXPECT_EQ(fromPipe.status, fromFile.status);
        // The name is the one difference allowed. Whether the output itself is right is not
        // decided here; the tests that compare with fixed text do that.
        EXPECT_EQ(fromPipe.out, replaceAll(fromFile.out, file, "standard input"));
        EXPECT_EQ(fromPipe.err, replaceAll(fromFile.err, file, "standard input"));
    }
}

// In the cut stream tag 4 belongs to record 3, which is whole, and to record 5, which is cut.
// Index 3 picks a record that lies before the cut.
INSTANTIATE_TEST_SUITE_P(Commands, KsrecPipeTest,
                         testing::Values(PipeCase{"Dump", {"dump"}},
                                         PipeCase{"DumpJson", {"dump", "--json"}},
                                         PipeCase{"DumpTag", {"dump", "--tag", "4"}},
                                         PipeCase{"Stats", {"stats"}}, PipeCase{"Check", {"check"}},
                                         PipeCase{"Cat", {"cat"}},
                                         PipeCase{"CatIndex", {"cat", "--index", "3"}}),
                         caseName);

// 16378 + 106 + 16006 + 16383 + 306 = 49179. A pipe has no position to ask the system for, so the
// tool has to add up the offsets itself.
TEST_F(KsrecTest, ReportsOfAPipeCountOffsetsFromItsFirstByte) {
    expectOutcome(ksrec({"check", "-"}, largeCutStream(), InputKind::kPipe), 1,
                  "standard input: cut short: record 5 at offset 49179 ends inside its data: 30 "
                  "bytes expected, 15 present\n",
                  "");
}

TEST_F(KsrecTest, ReadsAFifoByName) {
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer blocks until ksrec opens the FIFO; a child process plays it.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        const std::string bytes = frame(kThree);
        // _exit() keeps this copy of the test process from running the test framework's clean-up.
        // The 43 bytes go into the pipe with a single write().
        _exit(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
                  ? 0
                  : 1);
    }
    expectOutcome(ksrec({"check", fifo}), 0,
                  fifo + ": whole: 3 records, 25 data bytes, 43 bytes with headers\n", "");
    int wait = 0;
    // Reaps the writer, so that it does not stay behind as a zombie.
    EXPECT_EQ(waitpid(writer, &wait, 0), writer);
}

// --- cat and the tag filter ---

const std::vector<Record> kTagged = {
    {5, "abc"}, {7, std::string("\0\xff\n", 3)}, {5, ""}, {9, "xyz"}, {5, "de"}};

struct SelectCase {
    const char* name;
    std::vector<std::string> args;  // FILE follows
    std::string out;
};

void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

class KsrecSelectTest : public KsrecTest, public testing::WithParamInterface<SelectCase> {};

// FILE goes behind the options, so `args` holds the command and its options and no file name.
TEST_P(KsrecSelectTest, WritesTheChosenRecords) {
    const SelectCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back(fixture("tagged.rec", frame(kTagged)));
    expectOutcome(ksrec(args), 0, c.out, "");
}

// The records start at 0, 9, 18, 24 and 33. They come out in file order whatever the order of the
// options: --index 4 --index=0 gives abc, then de. A record is taken if one of the tags or indexes
// fits, and a choice that fits nothing is a success without output. dump keeps the index 3 and
// offset 24 of the whole file, while its summary counts the chosen records alone.
INSTANTIATE_TEST_SUITE_P(
    Selections, KsrecSelectTest,
    testing::Values(
        SelectCase{"CatAll", {"cat"}, std::string("abc\0\xff\nxyzde", 11)},
        SelectCase{"CatOneTag", {"cat", "--tag", "5"}, "abcde"},
        SelectCase{"CatTwoTagsHexAndDecimal",
                   {"cat", "--tag=0x7", "--tag", "9"},
                   std::string("\0\xff\nxyz", 6)},
        SelectCase{"CatIndexes", {"cat", "--index", "4", "--index=0"}, "abcde"},
        SelectCase{
            "CatTagOrIndex", {"cat", "--tag", "9", "--index", "1"}, std::string("\0\xff\nxyz", 6)},
        SelectCase{"CatTagNotThere", {"cat", "--tag", "8"}, ""},
        SelectCase{"CatIndexPastTheEnd", {"cat", "--index", "99"}, ""},
        SelectCase{"DumpTag",
                   {"dump", "--tag", "9"},
                   kDumpHeading +
                       "      3          24      9  0x0009       3  78 79 7a                     "
                       "                    xyz\n"
                       "1 record, 3 data bytes, 9 bytes with headers\n"},
        SelectCase{"DumpJsonTag",
                   {"dump", "--json", "--tag", "7"},
                   "{\"index\":1,\"offset\":9,\"tag\":7,\"length\":3,\"data\":\"00ff0a\"}\n"},
        SelectCase{"StatsTags",
                   {"stats", "--tag", "9", "--tag", "5"},
                   kStatsHeading + "    5  0x0005           3             5\n"
                                   "    9  0x0009           1             3\n"
                                   "total                   4             8\n"}),
    caseName);

TEST_F(KsrecTest, CatOfACutFileWritesTheWholeRecordsAndReportsTheCutOne) {
    // 30 bytes are records 0 to 2 (24) and the header of record 3 (6). The data of the whole
    // records is still written, 3 + 3 + 0 bytes, and the literal needs its length of 6 because of
    // the NUL in it.
    const std::string file = fixture("cut.rec", frame(kTagged).substr(0, 30));
    expectOutcome(ksrec({"cat", file}), 1, std::string("abc\0\xff\n", 6),
                  "ksrec: " + file +
                      ": record 3 at offset 24 ends inside its data: 3 bytes expected, 0 "
                      "present\n");
}

// --- version, help, usage and exit statuses ---

TEST_F(KsrecTest, VersionPrintsTheProjectVersion) {
    for (const char* option : {"--version", "-V"}) {
        expectOutcome(ksrec({option}), 0, std::string("ksrec ") + KSREC_VERSION + "\n", "");
    }
}

TEST_F(KsrecTest, HelpCommandPrintsWhatHelpOptionsPrint) {
    // Compared with the output of --help and not with fixed text, so a change to the help needs no
    // change here.
    expectOutcome(ksrec({"help"}), 0, ksrec({"--help"}).out, "");
    for (const char* command : {"dump", "stats", "check", "cat", "pack"}) {
        SCOPED_TRACE(command);
        expectOutcome(ksrec({"help", command}), 0, ksrec({command, "--help"}).out, "");
    }
}

struct StatusCase {
    std::vector<std::string> args;  // "FILE" stands for a whole record file
    std::string input;
    int status;
};

TEST_F(KsrecTest, NewPathsExitWithTheStatusTheHelpStates) {
    const std::string whole = frame(kThree);
    // 40 of 43 bytes: records 0 and 1 and half of the last header. The cases with --tag 5 and
    // --index 1 choose whole records and still expect status 1, so the file has to be read to its
    // end and the cut reported whatever was chosen.
    const std::string cut = whole.substr(0, 40);
    // Status 1 stands for a record file that is not in order, 2 for wrong usage or bad input to
    // pack. In {"-V", "x"} the extra argument does no harm, since the version is printed first.
    const StatusCase cases[] = {
        {{"dump", "-"}, whole, 0},
        {{"dump", "-"}, cut, 1},
        {{"stats", "--tag", "5", "-"}, cut, 1},
        {{"check", "-"}, "hello, world\n", 1},
        {{"cat", "-"}, whole, 0},
        {{"cat", "--index", "1", "-"}, cut, 1},
        {{"cat", "FILE"}, "", 0},
        {{"pack", "-"}, "1 61\n", 0},
        {{"pack", "-"}, "1 6\n", 2},
        {{"pack", "--json", "-"}, "{\"tag\":1,\"data\":\"61\"}", 0},
        {{"pack", "--json", "-"}, "{}", 2},
        {{"help"}, "", 0},
        {{"help", "cat"}, "", 0},
        {{"help", "nope"}, "", 2},
        {{"help", "cat", "dump"}, "", 2},
        {{"--version"}, "", 0},
        {{"-V", "x"}, "", 0},
        {{"cat", "--tag", "65536", "FILE"}, "", 2},
        {{"cat", "--tag"}, "", 2},
        {{"cat", "--index", "-1", "FILE"}, "", 2},
        {{"dump", "--index", "1", "FILE"}, "", 2},
        {{"stats", "--json", "FILE"}, "", 2},
        {{"pack", "--input"}, "", 2},
        {{"cat", "--help"}, "", 0},
    };
    const std::string file = fixture("whole.rec", whole);
    for (const StatusCase& c : cases) {
        std::vector<std::string> args = c.args;
        std::string shown;
        for (std::string& arg : args) {
            // Collected before the replacement, so a failure shows the word FILE and not a path in
            // the test's folder.
            shown += arg + " ";
            if (arg == "FILE") {
                arg = file;
            }
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(ksrec(args, c.input).status, c.status);
    }
}

TEST_F(KsrecTest, UsageErrorsOfNewOptionsSayWhatIsWrong) {
    // The tag after --tag follows the rules of the text input and gets the same wording as in
    // kBadInputCases, with the option's name in front. 1x shows that digits with something behind
    // them are refused and not read as 1.
    const UsageCase cases[] = {
        {{"cat", "--tag", "x1", "f"},
         "ksrec: --tag: tag 'x1' is not a decimal or 0x-hex number\nTry 'ksrec cat --help'.\n"},
        {{"cat", "--index"},
         "ksrec: option '--index' requires an argument\nTry 'ksrec cat --help'.\n"},
        {{"cat", "--index", "1x", "f"},
         "ksrec: --index: '1x' is not a record index\nTry 'ksrec cat --help'.\n"},
        {{"help", "list"}, "ksrec: unknown command 'list'\nTry 'ksrec --help'.\n"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.err);
        expectOutcome(ksrec(c.args), 2, "", c.err);
    }
}

// --- the manual page ---

TEST_F(KsrecTest, ManualPageRendersWithoutWarningsAndCoversEveryCommandAndOption) {
    if (access("/usr/bin/man", X_OK) != 0) {
        GTEST_SKIP() << "man is not installed (Debian package man-db)";
    }
    // A fixed width and no roff options of the user's, so that warnings do not depend
    // on the terminal or the environment.
    const std::string man = std::string("MANWIDTH=80 MANROFFSEQ= LC_ALL=C.UTF-8 /usr/bin/man ");
    // The order of the redirections counts. Standard error is first sent to where standard output
    // leads, which is captured, and then standard output is dropped. The other way round both
    // would be dropped and no warning could show.
    const Outcome warnings = shell(man + "--warnings -l '" + KSREC_MANUAL + "' 2>&1 >/dev/null");
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.out, "");
    const Outcome page = shell(man + "-l '" + KSREC_MANUAL + "' 2>/dev/null");
    ASSERT_EQ(page.status, 0);
    for (const char* word : {"dump", "stats", "check", "cat", "pack", "help", "--help", "--version",
                             "EXIT STATUS", "16377"}) {
        EXPECT_NE(page.out.find(word), std::string::npos) << word;
    }
    // Every option that a command's help names is in the page too.
    for (const char* command : {"dump", "stats", "check", "cat", "pack"}) {
        const std::string help = ksrec({command, "--help"}).out;
        // Takes each option from its dashes over the lowercase letters that follow, so a text like
        // --tag=N gives --tag. The search resumes at `end`, which is at least two characters
        // further on, so the loop advances even on bare dashes.
        for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at)) {
            std::size_t end = at + 2;
            // islower() is defined for the values of unsigned char and EOF, hence the cast.
            while (end < help.size() && std::islower(static_cast<unsigned char>(help[end]))) {
                ++end;
            }
            const std::string option = help.substr(at, end - at);
            EXPECT_NE(page.out.find(option), std::string::npos) << command << " " << option;
            at = end;
        }
    }
}

}  // namespace
}  // namespace vorad::test
