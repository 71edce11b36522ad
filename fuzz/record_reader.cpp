// SPDX-License-Identifier: MIT
#include "record_reader.h"

#include <algorithm>
#include <cstring>

#include "fuzz_support.h"
#include "vorad/vorad.h"

namespace vorad::fuzz {
namespace {

// The reader takes the stream in refills of this many bytes.
constexpr std::size_t kRefillSize = 16384;
constexpr std::size_t kMaxWrittenLength = 16377;

void appendWord(std::string& to, std::uint16_t value) {
    to.push_back(static_cast<char>(value & 0xFF));
    to.push_back(static_cast<char>(value >> 8));
}

std::uint16_t wordAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// What one readNextTag call should give.
using Expected = ReferenceRead;

// The record format read as the reader does: the stream in windows of kRefillSize
// bytes, at most one refill for a header and one for the data that follows it.
class ReferenceReader {
  public:
    explicit ReferenceReader(const std::string& stream) : stream(stream) {}

    Expected next() {
        Expected e;
        if (ended) {
            return e;
        }
        if (windowEnd == 0 && !refill()) {
            ended = true;
            return e;
        }
        if (offset + kRecordHeaderSize > windowEnd) {
            if (!refill() || offset + kRecordHeaderSize > windowEnd) {
                ended = true;
                return e;
            }
        }
        e.header = true;
        e.tag = wordAt(stream, offset);
        e.length = wordAt(stream, offset + 2);
        offset += kRecordHeaderSize;
        const std::size_t end = offset + e.length;
        if (end > windowEnd) {
            refill();
            if (end > windowEnd) {
                e.data = stream.substr(offset, windowEnd - offset);
                ended = true;
                return e;
            }
        }
        e.data = stream.substr(offset, e.length);
        offset = end;
        e.result = 1;
        return e;
    }

  private:
    // The next window; false when the stream has nothing more.
    bool refill() {
        const std::size_t start = windowEnd;
        windowEnd = std::min(stream.size(), start + kRefillSize);
        return windowEnd > start;
    }

    const std::string& stream;
    std::size_t offset = 0;     // stream offset of the next byte to take
    std::size_t windowEnd = 0;  // stream offset just past the bytes read so far
    bool ended = false;
};

std::string bytesOf(const KsBuffer& buffer) {
    return std::string(buffer.str(), buffer.len());
}

}  // namespace

std::string framedRecord(std::uint16_t tag, const std::string& data) {
    std::string bytes;
    appendWord(bytes, tag);
    appendWord(bytes, static_cast<std::uint16_t>(data.size()));
    appendWord(bytes, 0);
    return bytes + data;
}

std::string buildRecordStream(FuzzedDataProvider& input) {
    std::string stream;
    while (input.remaining_bytes() > 0 && stream.size() < kMaxStreamBytes) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0: {  // stray bytes
                stream += input.ConsumeRandomLengthString(32);
                break;
            }
            case 1: {  // cut the end
                const std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, 12);
                stream.resize(stream.size() - std::min(cut, stream.size()));
                break;
            }
            default: {  // a record, its length now and then beyond what a writer makes
                const std::uint16_t tag = input.ConsumeIntegral<std::uint16_t>();
                std::uint16_t length;
                switch (input.ConsumeIntegralInRange(0, 7)) {
                    case 0:
                        length = input.ConsumeIntegral<std::uint16_t>();
                        break;
                    case 1:
                    case 2:
                        length = input.ConsumeIntegralInRange<std::uint16_t>(0, kMaxWrittenLength);
                        break;
                    default:
                        length = input.ConsumeIntegralInRange<std::uint16_t>(0, 64);
                        break;
                }
                appendWord(stream, tag);
                appendWord(stream, length);
                appendWord(stream, input.ConsumeIntegral<std::uint16_t>());  // ignored
                const char seed = input.ConsumeIntegral<char>();
                for (std::size_t i = 0; i < length; ++i) {
                    stream.push_back(static_cast<char>(seed + i * 13));
                }
                break;
            }
        }
    }
    stream.resize(std::min(stream.size(), kMaxStreamBytes));
    return stream;
}

void checkRecordReader(KsFileMgr& reader, const std::string& stream) {
    ReferenceReader reference(stream);
    KsBuffer data;
    Expected current;  // the last record that got as far as its header
    // Every call past the end returns 0 too; a few more make sure of it.
    for (int extra = 0; extra < 3;) {
        const Expected e = reference.next();
        std::uint16_t tag = 0xFFFF;
        std::uint16_t length = 0xFFFF;
        data.copy("stale", 5);
        const std::int16_t result = reader.readNextTag(tag, length, data);
        FUZZ_CHECK(result == e.result);
        FUZZ_CHECK(tag == e.tag);
        FUZZ_CHECK(length == e.length);
        FUZZ_CHECK(bytesOf(data) == e.data);
        if (e.header) {
            current = e;
        }
        std::uint16_t currentTag = 0xFFFF;
        std::uint16_t currentLength = 0xFFFF;
        KsBuffer currentData;
        const std::int16_t hasCurrent =
            reader.getCurrentTag(currentTag, currentLength, currentData);
        // A record cut short is current, but not handed back as a whole one.
        FUZZ_CHECK(hasCurrent == (current.tag != 0 && current.result == 1 ? 1 : 0));
        FUZZ_CHECK(currentTag == current.tag);
        FUZZ_CHECK(currentLength == current.length);
        if (current.length != 0) {
            FUZZ_CHECK(bytesOf(currentData) == current.data);
        }
        if (result == 0) {
            ++extra;
        }
    }
}

std::vector<ReferenceRead> referenceReads(const std::string& stream) {
    ReferenceReader reference(stream);
    std::vector<ReferenceRead> reads;
    for (std::int16_t result = 1; result != 0;) {
        reads.push_back(reference.next());
        result = reads.back().result;
    }
    return reads;
}

}  // namespace vorad::fuzz
