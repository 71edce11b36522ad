// SPDX-License-Identifier: MIT
// The record reader over a file holding a stream built from the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "record_reader.h"
#include "vorad/vorad.h"

namespace {

// One scratch file per fuzzing process, removed at exit.
const std::string& scratchPath() {
    // Built on the first call, so each input the process runs reuses the same path.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        // The process id keeps fuzzers running side by side from overwriting each other's file.
        std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                        "/vorad-record-fuzz-" + std::to_string(getpid()) + ".rec";
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorad::fuzz::resetHost();
    {
        FuzzedDataProvider input(data, size);
        const std::string stream = vorad::fuzz::buildRecordStream(input);
        // Mode "wb" truncates, so nothing of a longer earlier stream remains after this one.
        std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
        FUZZ_CHECK(file != nullptr);
        FUZZ_CHECK(std::fwrite(stream.data(), 1, stream.size(), file) == stream.size());
        // Closing flushes the bytes to the file before the reader opens it by path.
        FUZZ_CHECK(std::fclose(file) == 0);

        KsFileMgr reader(new KsIOSFile(scratchPath().c_str(), KsIOStream::modeRead));
        vorad::fuzz::checkRecordReader(reader, stream);
        FUZZ_CHECK(reader.close() == 0);
    }
    // The inner block has ended, so the reader and its buffers are destroyed before live blocks
    // are counted.
    FUZZ_CHECK(vorad::fuzz::liveBlocks() == 0);
    FUZZ_CHECK(vorad::fuzz::outOfMemoryBoxes() == 0);
    return 0;
}
