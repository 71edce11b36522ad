// SPDX-License-Identifier: MIT
// Reads the string tables of a compiled resource file (.res): the RT_STRING blocks
// of 16 length-prefixed UTF-16LE strings, each block under a language id. Every
// other resource is skipped.
#ifndef VORAD_TOOLS_STRINGTABLE_RES_READER_H
#define VORAD_TOOLS_STRINGTABLE_RES_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorad::stringtable {

constexpr std::uint16_t kStringResourceType = 6;  // RT_STRING
constexpr int kStringsPerBlock = 16;

// One string of a block. The block id is (id >> 4) + 1 in 16 bits, so a script's id
// outside 0..65535 shows as a block outside 1..4096: block 0 gives the negative ids
// -16..-1, a block above 4096 the ids above 65535.
struct StringResource {
    std::uint16_t language;
    std::int32_t id;
    std::u16string text;  // never empty: a block's empty slots hold no string
};

struct ResourceStrings {
    std::vector<StringResource> strings;  // in file order, block by block
    std::string error;                    // empty when the file was read whole
};

// Reads every string of the RT_STRING blocks in `bytes`, a whole .res file. A file
// that breaks the format (a header or block running past its end, a string block
// named by a string, a block shorter than its 16 lengths say) gives an error that
// says where, and no strings.
ResourceStrings readResourceStrings(const unsigned char* bytes, std::size_t size);

}  // namespace vorad::stringtable

#endif  // VORAD_TOOLS_STRINGTABLE_RES_READER_H
