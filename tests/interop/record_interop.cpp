// SPDX-License-Identifier: MIT
// Writes or checks one fixed set of tagged records, so that record files written by
// builds for different architectures (big- and little-endian) can be compared byte for
// byte and read by each other.
//   record_interop write FILE   writes the records to FILE
//   record_interop check FILE   exits 0 when FILE holds exactly those records
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <vorad/vorad.h>

namespace {

struct Record {
    std::uint16_t tag;
    std::vector<char> data;
};

// Tags and lengths whose two bytes differ, empty records, the largest record, and
// enough bytes in all to pass the file manager's buffer more than once.
std::vector<Record> expectedRecords() {
    const std::uint16_t tags[] = {1, 0x0102, 0x7ffe, 0x8001, 0xfeff, 0xffff};
    const std::uint16_t lengths[] = {0, 1, 2, 255, 256, 0x0201, 4097, 16377};
    std::vector<Record> records;
    for (std::uint16_t length : lengths) {
        for (std::uint16_t tag : tags) {
            Record record{tag, std::vector<char>(length)};
            for (std::size_t i = 0; i < record.data.size(); ++i) {
                record.data[i] = static_cast<char>((i * 31 + tag) & 0xff);
            }
            records.push_back(record);
        }
    }
    return records;
}

int writeRecords(const char* name) {
    KsFileMgr records(new KsIOSFile(name, KsIOStream::modeWrite));
    for (const Record& record : expectedRecords()) {
        const auto length = static_cast<std::uint16_t>(record.data.size());
        if (records.writeNextTag(record.tag, length, record.data.data()) == 0) {
            std::fprintf(stderr, "record_interop: cannot write %s\n", name);
            return 1;
        }
    }
    if (records.close() != 0) {
        std::fprintf(stderr, "record_interop: cannot write %s\n", name);
        return 1;
    }
    return 0;
}

int checkRecords(const char* name) {
    // A file that does not open reads as one without records.
    KsFileMgr records(new KsIOSFile(name, KsIOStream::modeRead));
    std::size_t index = 0;
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    const std::vector<Record> expected = expectedRecords();
    while (records.readNextTag(tag, length, data) != 0) {
        if (index == expected.size()) {
            std::fprintf(stderr, "record_interop: %s has more than %zu records\n", name, index);
            return 1;
        }
        const Record& want = expected[index];
        if (tag != want.tag || length != want.data.size() || data.len() != length ||
            (length != 0 && std::memcmp(data.str(), want.data.data(), length) != 0)) {
            std::fprintf(stderr,
                         "record_interop: record %zu of %s (tag %u, %u bytes) differs from the "
                         "expected tag %u with %zu bytes of data\n",
                         index, name, unsigned{tag}, unsigned{length}, unsigned{want.tag},
                         want.data.size());
            return 1;
        }
        ++index;
    }
    if (index != expected.size()) {
        std::fprintf(stderr, "record_interop: %s has %zu of %zu records\n", name, index,
                     expected.size());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        return writeRecords(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        return checkRecords(argv[2]);
    }
    std::fprintf(stderr, "usage: record_interop write|check FILE\n");
    return 2;
}
