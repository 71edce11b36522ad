// SPDX-License-Identifier: MIT
// KsIOSMemory write/read/rewind/addBuffer sequences against a model: the data as a
// byte vector, the cursor and the number of 4096-byte blocks in the chain. The
// fuzzer may refuse any block; a write then stores the whole elements that fit.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace {

using vorad::fuzz::allocations;
using vorad::fuzz::failNextAllocation;
using vorad::fuzz::failurePending;
using vorad::fuzz::outOfMemoryBoxes;

constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kMaxBlocks = 64;
constexpr char kUntouched = '\x5A';  // fills read buffers beyond what may be written

struct MemoryModel {
    std::vector<char> data;  // the bytes up to the end of the data
    std::size_t cursor = 0;
    std::size_t blocks = 0;
    std::size_t allocations = 0;
    bool failNext = false;

    bool allocateBlock() {
        if (blocks == kMaxBlocks) {
            return false;
        }
        if (failNext) {
            failNext = false;
            return false;
        }
        ++allocations;
        ++blocks;
        return true;
    }

    std::uint16_t write(const std::vector<char>& bytes, std::size_t size) {
        if (bytes.empty()) {
            return 0;
        }
        // A full block gets its successor at once, so the chain is grown to one
        // byte past the write; only the bytes of the write itself must fit.
        while (blocks * kBlockSize < cursor + bytes.size() + 1 && allocateBlock()) {
        }
        const std::size_t room = blocks * kBlockSize - cursor;
        const std::size_t stored = std::min(bytes.size(), room) / size * size;
        if (stored == 0) {
            return 0;
        }
        data.resize(cursor, '\0');  // skipped bytes read back as zeros
        data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<long>(stored));
        cursor += stored;
        return static_cast<std::uint16_t>(stored / size);
    }
};

class Session {
  public:
    Session(FuzzedDataProvider& input, KsIOSMemory& stream, MemoryModel& model)
        : input(input), stream(stream), model(model) {}

    void run() {
        while (input.remaining_bytes() > 0) {
            step();
            FUZZ_CHECK(allocations() == model.allocations);
            FUZZ_CHECK(failurePending() == model.failNext);
            FUZZ_CHECK(outOfMemoryBoxes() == 0);
        }
        // Everything written is still there, after a rewind, in one read.
        stream.setMode(KsIOStream::modeRead);
        model.cursor = 0;
        read(1, static_cast<std::uint16_t>(std::min<std::size_t>(model.data.size() + 3, 65535)));
    }

  private:
    // An element size and count, now and then large enough to need many blocks.
    std::pair<std::uint16_t, std::uint16_t> shape() {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                return {input.ConsumeIntegralInRange<std::uint16_t>(0, 4097),
                        input.ConsumeIntegralInRange<std::uint16_t>(0, 40)};
            case 1:
                return {1, input.ConsumeIntegral<std::uint16_t>()};
            default:
                return {input.ConsumeIntegralInRange<std::uint16_t>(0, 16),
                        input.ConsumeIntegralInRange<std::uint16_t>(0, 300)};
        }
    }

    void read(std::uint16_t size, std::uint16_t count) {
        const std::size_t wanted = std::size_t{size} * count;
        std::vector<char> buffer(wanted + 8, kUntouched);
        const std::uint16_t got = stream.read(buffer.data(), size, count);
        const std::size_t available =
            model.cursor < model.data.size() ? model.data.size() - model.cursor : 0;
        const std::size_t taken = wanted == 0 ? 0 : std::min(wanted, available);
        // Elements of no bytes are all delivered, even at the end of the data.
        FUZZ_CHECK(got == (size == 0 ? count : wanted == 0 ? 0 : taken / size));
        FUZZ_CHECK(taken == 0 ||
                   std::memcmp(buffer.data(), model.data.data() + model.cursor, taken) == 0);
        FUZZ_CHECK(std::all_of(buffer.begin() + static_cast<long>(taken), buffer.end(),
                               [](char c) { return c == kUntouched; }));
        model.cursor += taken;
    }

    void step() {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
            case 1: {
                const auto [size, count] = shape();
                const std::size_t wanted = std::size_t{size} * count;
                const char seed = input.ConsumeIntegral<char>();
                std::vector<char> bytes(wanted);
                for (std::size_t i = 0; i < wanted; ++i) {
                    bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
                }
                const std::uint16_t result = stream.write(bytes.data(), size, count);
                // Elements of no bytes always fit: all of them count as written.
                FUZZ_CHECK(result == (size == 0 ? count : model.write(bytes, size)));
                break;
            }
            case 2:
            case 3: {
                const auto [size, count] = shape();
                read(size, count);
                break;
            }
            case 4:
                stream.setMode(input.ConsumeIntegral<std::uint16_t>());
                model.cursor = 0;
                break;
            case 5: {
                stream.addBuffer();
                if (model.allocateBlock()) {
                    model.cursor = (model.blocks - 1) * kBlockSize;
                }
                break;
            }
            case 6: {
                FUZZ_CHECK(stream.open() == 1);
                FUZZ_CHECK(stream.close() == 1);
                stream.flush();
                KsString name;
                stream.getFileName(name);
                FUZZ_CHECK(name.len() == 0 && name.str()[0] == '\0');
                break;
            }
            default:
                failNextAllocation();
                model.failNext = true;
                break;
        }
    }

    FuzzedDataProvider& input;
    KsIOSMemory& stream;
    MemoryModel& model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorad::fuzz::resetHost();
    {
        FuzzedDataProvider input(data, size);
        MemoryModel model;
        // The object itself, or its first block, may be refused.
        const int refuse = input.ConsumeIntegralInRange(0, 9);
        if (refuse == 1 || refuse == 2) {
            failNextAllocation(refuse == 1 ? 0 : 1);
        }
        KsIOSMemory* stream = new KsIOSMemory;
        if (refuse == 1) {
            FUZZ_CHECK(stream == nullptr);
            return 0;
        }
        FUZZ_CHECK(stream != nullptr);
        model.blocks = refuse == 2 ? 0 : 1;
        model.allocations = allocations();
        Session session(input, *stream, model);
        session.run();
        delete stream;
    }
    FUZZ_CHECK(vorad::fuzz::liveBlocks() == 0);
    return 0;
}
