// SPDX-License-Identifier: MIT
// The record reader over a memory stream holding a stream built from the input.
#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "record_reader.h"
#include "vorad/vorad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorad::fuzz::resetHost();
    {
        FuzzedDataProvider input(data, size);
        const std::string stream = vorad::fuzz::buildRecordStream(input);
        auto* memory = new KsIOSMemory;
        FUZZ_CHECK(memory != nullptr);
        // Element size 1: a count is at most 65535 bytes, so write in pieces.
        constexpr std::size_t kPiece = 60000;
        for (std::size_t at = 0; at < stream.size(); at += kPiece) {
            const auto piece = static_cast<std::uint16_t>(std::min(kPiece, stream.size() - at));
            FUZZ_CHECK(memory->write(stream.data() + at, 1, piece) == piece);
        }
        memory->setMode(KsIOStream::modeRead);
        KsFileMgr reader(memory);
        vorad::fuzz::checkRecordReader(reader, stream);
    }
    FUZZ_CHECK(vorad::fuzz::liveBlocks() == 0);
    FUZZ_CHECK(vorad::fuzz::outOfMemoryBoxes() == 0);
    return 0;
}
