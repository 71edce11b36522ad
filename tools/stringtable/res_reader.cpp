// SPDX-License-Identifier: MIT
#include "res_reader.h"

#include <optional>
#include <string>

namespace vorad::stringtable {
namespace {

// Walks a .res file from one resource to the next: the two sizes, then type and name, then the
// fixed tail that holds the language, and last the data. readResourceStrings checks that header
// and data lie inside the file before the helpers read them, because Cursor's word and dword check
// nothing themselves. readBlock turns a string block's data into strings, with ids computed from
// the block number. The first error ends the walk and discards the strings already gathered.
constexpr std::size_t kSizesLength = 8;        // DataSize, HeaderSize
constexpr std::size_t kHeaderTailLength = 16;  // DataVersion .. Characteristics
constexpr std::uint16_t kOrdinalMark = 0xffff;

// A type or name field: an ordinal, or a NUL-terminated UTF-16 name.
struct NameOrOrdinal {
    std::optional<std::uint16_t> ordinal;
};

class Cursor {
  public:
    Cursor(const unsigned char* bytes, std::size_t size) : bytes(bytes), size(size) {}

    // Testing `at` first keeps size - at from wrapping, and at + count is not formed, so a huge
    // count read from the file cannot overflow.
    bool has(std::size_t at, std::size_t count) const { return at <= size && count <= size - at; }
    std::uint16_t word(std::size_t at) const {
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    std::uint32_t dword(std::size_t at) const {
        // The cast comes before the shift: a word of 0x8000 or more, promoted to int, would
        // overflow when shifted by 16.
        return static_cast<std::uint32_t>(word(at)) | static_cast<std::uint32_t>(word(at + 2))
                                                          << 16;
    }
    std::size_t length() const { return size; }

  private:
    const unsigned char* bytes;
    std::size_t size;
};

// Rounds up to a multiple of 4: 33 becomes 36, and 36 stays 36.
std::size_t alignedToDword(std::size_t offset) {
    return (offset + 3) & ~static_cast<std::size_t>(3);
}

std::string at(std::size_t offset) {
    return "at byte " + std::to_string(offset) + ": ";
}

// Reads a type or name field at `offset`, inside the header ending at `end`;
// advances `offset` past it. False when the field runs past the header.
bool readNameOrOrdinal(const Cursor& in, std::size_t& offset, std::size_t end,
                       NameOrOrdinal& field) {
    if (offset + 2 > end) {
        return false;
    }
    if (in.word(offset) == kOrdinalMark) {
        if (offset + 4 > end) {
            return false;
        }
        field.ordinal = in.word(offset + 2);
        offset += 4;
        return true;
    }
    // The name's text is not kept; an empty ordinal is what tells the caller that the field held a
    // name.
    field.ordinal.reset();
    for (; offset + 2 <= end; offset += 2) {
        if (in.word(offset) == 0) {
            offset += 2;
            return true;
        }
    }
    return false;
}

// Block 1 starts at id 0, block 2 at 16 and block 4097 at 65536, so the result needs more than 16
// bits.
std::int32_t firstIdOfBlock(std::uint16_t block) {
    // Block 0 is what (id >> 4) + 1 gives for -16..-1 once cut to 16 bits.
    return block == 0 ? -kStringsPerBlock
                      : (static_cast<std::int32_t>(block) - 1) * kStringsPerBlock;
}

// Appends the strings of one block to `out`; an error text when it is malformed.
std::string readBlock(const Cursor& in, std::size_t offset, std::size_t end, std::uint16_t language,
                      std::uint16_t block, std::vector<StringResource>& out) {
    const std::int32_t firstId = firstIdOfBlock(block);
    for (int slot = 0; slot < kStringsPerBlock; ++slot) {
        if (offset + 2 > end) {
            return at(offset) + "string block " + std::to_string(block) + " ends after " +
                   std::to_string(slot) + " of its 16 strings";
        }
        const std::size_t units = in.word(offset);
        offset += 2;
        // The length counts UTF-16 units, not bytes: with 8 bytes left, 4 units fit and 5 are
        // refused.
        if (units > (end - offset) / 2) {
            return at(offset) + "string " + std::to_string(firstId + slot) +
                   " runs past the end of its block";
        }
        // An empty slot adds no string but still uses up its id, so the slots after it keep
        // theirs.
        if (units != 0) {
            std::u16string text(units, u'\0');
            for (std::size_t i = 0; i < units; ++i) {
                text[i] = static_cast<char16_t>(in.word(offset + 2 * i));
            }
            out.push_back({language, firstId + slot, std::move(text)});
        }
        offset += 2 * units;
    }
    return {};
}

}  // namespace

ResourceStrings readResourceStrings(const unsigned char* bytes, std::size_t size) {
    const Cursor in(bytes, size);
    ResourceStrings result;
    std::size_t offset = 0;
    while (offset < in.length()) {
        if (!in.has(offset, kSizesLength)) {
            result.error = at(offset) + "resource header cut short";
            break;
        }
        const std::size_t dataSize = in.dword(offset);
        const std::size_t headerSize = in.dword(offset + 4);
        // Both sizes being 0 would leave offset where it is and loop forever, so a header shorter
        // than its own size fields is refused.
        if (headerSize < kSizesLength || !in.has(offset, headerSize) ||
            !in.has(offset + headerSize, dataSize)) {
            result.error = at(offset) + "resource runs past the end of the file";
            break;
        }
        const std::size_t headerEnd = offset + headerSize;
        std::size_t field = offset + kSizesLength;
        NameOrOrdinal type;
        NameOrOrdinal name;
        if (!readNameOrOrdinal(in, field, headerEnd, type) ||
            !readNameOrOrdinal(in, field, headerEnd, name)) {
            result.error = at(offset) + "resource type or name runs past its header";
            break;
        }
        // Resources start on 4-byte offsets, so aligning in the file also aligns within the
        // header. With an ordinal type and name, field is 8 + 4 + 4 = 16 bytes in, and the tail
        // ends at 32.
        field = alignedToDword(field);
        if (field + kHeaderTailLength > headerEnd) {
            result.error = at(offset) + "resource header too short";
            break;
        }
        const std::uint16_t language = in.word(field + 6);
        // An empty ordinal compares unequal, so a resource whose type is a name is skipped here.
        if (type.ordinal == kStringResourceType) {
            if (!name.ordinal) {
                result.error = at(offset) + "string block named by a string, not a number";
                break;
            }
            result.error = readBlock(in, headerEnd, headerEnd + dataSize, language, *name.ordinal,
                                     result.strings);
            if (!result.error.empty()) {
                break;
            }
        }
        // When the last resource lacks its padding, offset lands past the end and the loop stops
        // without an error.
        offset = alignedToDword(headerEnd + dataSize);
    }
    // readBlock may have appended part of a block before it failed.
    if (!result.error.empty()) {
        result.strings.clear();
    }
    return result;
}

}  // namespace vorad::stringtable
