// SPDX-License-Identifier: MIT
// A stream over memory: bytes written to a KsIOSMemory, read back, and then tagged
// records kept in memory through a KsFileMgr instead of a file.
#include <cstdio>
#include <cstring>

#include <vorad/vorad.h>

int main() {
    // Raw bytes: write grows the block chain; setMode rewinds the one cursor.
    KsIOSMemory memory;
    const char text[] = "bytes in memory";
    std::uint16_t written = memory.write(text, 1, sizeof text - 1);
    memory.setMode(KsIOStream::modeRead);
    char back[64] = {};
    std::uint16_t read = memory.read(back, 1, sizeof back);  // stops at the end of the data
    std::printf("wrote %u bytes, read %u: %s\n", unsigned{written}, unsigned{read}, back);

    // Records: KsFileMgr owns the stream it is given and deletes it.
    KsIOSMemory* stream = new KsIOSMemory;
    if (stream == nullptr) {
        return 1;
    }
    KsFileMgr records(stream);
    records.writeNextTag(10, 5, "first");
    records.writeNextTag(20, 6, "second");
    records.flush();  // hands the buffered records to the stream

    stream->setMode(KsIOStream::modeRead);  // back to the first byte
    records.open();
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    KsBuffer data;
    while (records.readNextTag(tag, length, data) != 0) {
        std::printf("record: tag %u, %u bytes: %.*s\n", unsigned{tag}, unsigned{length},
                    int{data.len()}, data.str());
    }
    return std::strcmp(back, text) == 0 ? 0 : 1;
}
