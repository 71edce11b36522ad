// SPDX-License-Identifier: MIT
// Writes three tagged records to a file, then reads them back.
//   record_file [FILE]   (default: example.rec)
// Look at the result with: ksrec dump FILE
#include <cstdio>
#include <cstring>

#include <vorad/vorad.h>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "example.rec";

    // Write: a file stream in write mode, handed to a KsFileMgr, which owns it
    // from now on and opens it (creating or emptying the file).
    KsIOSFile* file = new KsIOSFile(name, KsIOStream::modeWrite);
    if (file == nullptr) {
        return 1;
    }
    KsFileMgr records(file);
    const char* greeting = "hello, records";
    const char bytes[] = {0x01, 0x00, 0x7f, char(0xff)};
    if (records.writeNextTag(1, static_cast<std::uint16_t>(std::strlen(greeting)), greeting) == 0 ||
        records.writeNextTag(2, sizeof bytes, bytes) == 0 ||
        records.writeNextTag(3, 0, nullptr) == 0 ||  // a record may have no data
        records.close() != 0) {                      // writes out what is buffered
        std::fprintf(stderr, "record_file: cannot write %s\n", name);
        return 1;
    }

    // Read: switch the same stream to read mode and open it again.
    file->setMode(KsIOStream::modeRead);
    if (records.open() == 0) {
        std::fprintf(stderr, "record_file: cannot read %s\n", name);
        return 1;
    }
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    int count = 0;
    while (records.readNextTag(tag, length, data) != 0) {
        std::printf("record %d: tag %u, %u bytes\n", count++, unsigned{tag}, unsigned{length});
    }
    std::printf("read %d records from %s\n", count, name);
    return count == 3 ? 0 : 1;
}  // ~KsFileMgr deletes the stream, which closes the file
