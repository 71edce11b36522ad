// SPDX-License-Identifier: MIT
// Sweep scenarios for the streams: memory-stream blocks and tagged record round
// trips over memory and over a file. Whatever allocation fails, no record is ever
// delivered that differs from the one written, and a writer that was told every
// record was taken gets every record back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "sweep.h"
#include "vorad/vorad.h"

namespace {

using vorad::test::oom::expectOutOfMemoryBoxes;
using vorad::test::oom::RunOutcome;
using vorad::test::oom::Scenario;

std::string patternBytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
    }
    return bytes;
}

// A memory stream made with a new-expression (the object, then its first block)
// takes 100 elements of 100 bytes (two more blocks). Without a block for the rest,
// the write stores the whole elements that fit; reading back gives exactly them.
class MemoryStreamBlocks : public Scenario {
  public:
    ~MemoryStreamBlocks() override { delete stream; }
    void act() override {
        stream = new KsIOSMemory;
        if (stream != nullptr) {
            written = stream->write(kBytes.data(), 100, 100);
        }
    }
    void check(const RunOutcome& outcome) override {
        if (outcome.failedAllocation == 1) {
            EXPECT_EQ(stream, nullptr);
            return;
        }
        ASSERT_NE(stream, nullptr);
        // Blocks are allocated in chain order; the first block missing at
        // construction is made by the write.
        std::uint16_t expected = 100;
        if (outcome.failedAllocation == 3) {
            expected = 40;  // one block: 4096 bytes hold 40 whole elements
        } else if (outcome.failedAllocation == 4) {
            expected = 81;  // two blocks: 8192 bytes
        }
        EXPECT_EQ(written, expected);
        stream->setMode(KsIOStream::modeRead);
        std::string back(10000, '\0');
        EXPECT_EQ(stream->read(back.data(), 1, 10000), expected * 100)
            << "the data ends after the last whole element stored";
        EXPECT_EQ(back.substr(0, expected * 100u), kBytes.substr(0, expected * 100u));
        expectOutOfMemoryBoxes(outcome, 0);
    }

  private:
    const std::string kBytes = patternBytes(10000, 1);
    KsIOSMemory* stream = nullptr;
    std::uint16_t written = 0;
};
VORAD_OOM_SCENARIO(MemoryStreamBlocks, "streams", "memory stream blocks");

struct Record {
    std::uint16_t tag;
    std::string data;
};

bool operator==(const Record& a, const Record& b) {
    return a.tag == b.tag && a.data == b.data;
}

void PrintTo(const Record& r, std::ostream* os) {
    *os << "{tag " << r.tag << ", " << r.data.size() << " bytes}";
}

// Records long and short, crossing the 16384-byte record buffer and several
// memory blocks, with NUL bytes in the data.
std::vector<Record> sampleRecords() {
    return {{1, ""},
            {2, patternBytes(10, 2)},
            {3, patternBytes(5000, 3)},
            {0, patternBytes(16377, 4)},
            {5, std::string("a\0b", 3)},
            {6, patternBytes(300, 6)}};
}

// A client of the record file that checks every result: writes the records,
// closes, reads back until readNextTag gives 0, and remembers what it saw. After
// the run, with nothing failing, the stream is read once more to see what the
// writer really left there.
class RecordRoundTrip : public Scenario {
  public:
    void check(const RunOutcome& outcome) override {
        // Whatever failed, the records read are accepted ones, in order.
        ASSERT_LE(read.size(), accepted.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(read[i].tag, accepted[i].tag);
            EXPECT_EQ(read[i].data, accepted[i].data);
        }
        // Only a string growth shows a box, and a failed one shows exactly one.
        EXPECT_LE(outcome.boxes->count(), outcome.hit ? 1u : 0u);
        expectOutOfMemoryBoxes(outcome, outcome.boxes->count());
        if (!outcome.hit) {
            EXPECT_EQ(accepted.size(), records.size());
            EXPECT_TRUE(writerClosedCleanly);
        }
        // A clean close means every accepted record is on the stream, and a reader
        // that lacked nothing delivers them all.
        if (writerClosedCleanly) {
            EXPECT_EQ(readBack(), accepted);
            if (readerComplete && readerBoxes == 0) {
                EXPECT_EQ(read, accepted);
            }
        }
    }

  protected:
    // The records on the stream as a fresh reader sees them.
    virtual std::vector<Record> readBack() = 0;

    // Writes the records through `writer`; those writeNextTag took go to `accepted`.
    void writeAll(KsFileMgr& writer) {
        for (const Record& r : records) {
            if (writer.writeNextTag(r.tag, static_cast<std::uint16_t>(r.data.size()),
                                    r.data.data()) == 1) {
                accepted.push_back(r);
            }
        }
    }
    // Reads records until readNextTag gives 0, asking for the current record after
    // each read and after the end.
    void readAll(KsFileMgr& reader, std::vector<Record>& into) {
        KsBuffer data;
        std::uint16_t tag = 0;
        std::uint16_t length = 0;
        while (reader.readNextTag(tag, length, data) == 1) {
            EXPECT_EQ(data.len(), length);
            into.push_back({tag, std::string(data.str(), data.len())});
            expectCurrentIsExactOrFails(reader, {into.back()});
            if (into.size() > records.size()) {
                ADD_FAILURE() << "more records than were written";
                break;
            }
        }
        // The last call read the next record's header, or found the end.
        std::vector<Record> candidates;
        if (!into.empty()) {
            candidates.push_back(into.back());
        }
        if (into.size() < accepted.size()) {
            candidates.push_back(accepted[into.size()]);
        }
        expectCurrentIsExactOrFails(reader, candidates);
    }
    // getCurrentTag gives one of the candidate records whole, or fails.
    static void expectCurrentIsExactOrFails(KsFileMgr& reader,
                                            const std::vector<Record>& candidates) {
        KsBuffer data;
        std::uint16_t tag = 0;
        std::uint16_t length = 0;
        if (reader.getCurrentTag(tag, length, data) == 1) {
            const Record current{tag, std::string(data.str(), data.len())};
            EXPECT_EQ(length, current.data.size());
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), current), candidates.end())
                << "getCurrentTag gave " << testing::PrintToString(current);
        }
    }

    const std::vector<Record> records = sampleRecords();
    std::vector<Record> accepted;
    std::vector<Record> read;
    bool writerClosedCleanly = false;
    bool readerComplete = false;  // every object of the reading side was made
    std::size_t readerBoxes = 0;  // boxes shown from the start of the reading side
};

class RecordRoundTripOverMemory : public RecordRoundTrip {
  public:
    ~RecordRoundTripOverMemory() override {
        if (file != nullptr) {
            delete file;
        } else {
            delete stream;
        }
    }
    void act() override {
        stream = new KsIOSMemory;
        if (stream == nullptr) {
            return;
        }
        file = new KsFileMgr(stream);
        if (file == nullptr) {
            return;
        }
        writeAll(*file);
        writerClosedCleanly = file->close() == 1;
        stream->setMode(KsIOStream::modeRead);
        file->open();
        readerComplete = true;
        const std::size_t boxesBefore = boxesShown();
        readAll(*file, read);
        readerBoxes = boxesShown() - boxesBefore;
    }

  private:
    std::vector<Record> readBack() override {
        // The stream moves to a fresh reader, which deletes it.
        file->init();
        delete file;
        file = nullptr;
        stream->setMode(KsIOStream::modeRead);
        KsFileMgr reader(stream);
        stream = nullptr;
        std::vector<Record> records;
        readAll(reader, records);
        return records;
    }

    KsIOSMemory* stream = nullptr;
    KsFileMgr* file = nullptr;  // owns the stream when not null
};
VORAD_OOM_SCENARIO(RecordRoundTripOverMemory, "streams", "record round trip over memory");

class RecordRoundTripOverAFile : public RecordRoundTrip {
  public:
    RecordRoundTripOverAFile()
        : path(::testing::TempDir() + "vorad-oom-" + std::to_string(getpid()) + ".rec") {
        std::remove(path.c_str());
    }
    ~RecordRoundTripOverAFile() override { std::remove(path.c_str()); }
    void act() override {
        if (KsFileMgr* writer = openFile(KsIOStream::modeWrite)) {
            writeAll(*writer);
            writerClosedCleanly = writer->close() == 0;
            delete writer;
        }
        const std::size_t boxesBefore = boxesShown();
        if (KsFileMgr* reader = openFile(KsIOStream::modeRead)) {
            readerComplete = true;
            readAll(*reader, read);
            delete reader;
        }
        readerBoxes = boxesShown() - boxesBefore;
    }

  private:
    std::vector<Record> readBack() override {
        KsFileMgr reader(new KsIOSFile(path.c_str(), KsIOStream::modeRead));
        std::vector<Record> records;
        readAll(reader, records);
        return records;
    }

    // A record file over a new file stream, or null (nothing left behind) when
    // an object cannot be made.
    KsFileMgr* openFile(std::uint16_t mode) {
        KsIOSFile* stream = new KsIOSFile(path.c_str(), mode);
        if (stream == nullptr) {
            return nullptr;
        }
        KsFileMgr* file = new KsFileMgr(stream);
        if (file == nullptr) {
            delete stream;
        }
        return file;
    }

    std::string path;
};
VORAD_OOM_SCENARIO(RecordRoundTripOverAFile, "streams", "record round trip over a file");

}  // namespace
