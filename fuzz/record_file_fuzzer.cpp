// SPDX-License-Identifier: MIT
// The record reader over a file holding a stream built from the input.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "record_reader.h"
#include "vorad/vorad.h"

namespace {

// The scratch file is an anonymous memory file named through /proc, so the fuzzer
// leaves nothing behind however it ends (libFuzzer often leaves through _Exit,
// which runs no atexit handler).
const std::string& scratchPath() {
    static const std::string path = [] {
        const int fd = memfd_create("vorad-record-fuzz", MFD_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        return "/proc/self/fd/" + std::to_string(fd);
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
