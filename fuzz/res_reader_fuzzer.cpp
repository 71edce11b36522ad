// SPDX-License-Identifier: MIT
// The .res reader of vorad-stringtable, two ways. A structured input builds a file
// from resources (string blocks of any block id and language among other
// resources, some with named types) and the reader must give exactly the model's
// strings, in order. Any other input is read as raw bytes: the reader must not
// crash, and what it reads, written again as string blocks, must read back the same.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "res_reader.h"
#include "res_writer.h"

namespace {

using vorad::stringtable::readResourceStrings;
using vorad::stringtable::StringResource;
using vorad::test::ResWriter;

std::int32_t firstId(std::uint16_t block) {
    return block == 0 ? -16 : (block - 1) * 16;
}

bool same(const std::vector<StringResource>& a, const std::vector<StringResource>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].language != b[i].language || a[i].id != b[i].id || a[i].text != b[i].text) {
            return false;
        }
    }
    return true;
}

void structured(FuzzedDataProvider& input) {
    ResWriter res;
    std::vector<StringResource> model;
    while (input.remaining_bytes() > 0) {
        const auto kind = input.ConsumeIntegralInRange<int>(0, 2);
        const auto name = input.ConsumeIntegral<std::uint16_t>();
        const auto language = input.ConsumeIntegral<std::uint16_t>();
        if (kind == 0) {
            std::array<std::u16string, 16> strings;
            for (std::size_t slot = 0; slot < strings.size(); ++slot) {
                const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 3);
                for (std::size_t k = 0; k < length; ++k) {
                    strings[slot] += static_cast<char16_t>(input.ConsumeIntegral<std::uint16_t>());
                }
                if (!strings[slot].empty()) {
                    model.push_back(
                        {language, firstId(name) + static_cast<std::int32_t>(slot), strings[slot]});
                }
            }
            res.stringBlock(name, language, strings);
        } else {
            const auto bytes =
                input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange(0, 9));
            if (kind == 1) {
                // Any type but RT_STRING; 6 under a named type is no string block.
                const auto type = input.ConsumeIntegral<std::uint16_t>();
                res.resource(type == 6 ? 7 : type, name, language, bytes);
            } else {
                res.namedTypeResource(u"STRINGS", name, bytes);
            }
        }
    }
    const auto read = readResourceStrings(res.bytes().data(), res.bytes().size());
    FUZZ_CHECK(read.error.empty());
    FUZZ_CHECK(same(read.strings, model));
}

void raw(const std::uint8_t* data, std::size_t size) {
    const auto read = readResourceStrings(data, size);
    if (!read.error.empty()) {
        FUZZ_CHECK(read.strings.empty());
        return;
    }
    ResWriter again;
    for (const StringResource& s : read.strings) {
        FUZZ_CHECK(!s.text.empty() && s.text.size() <= 0xffff);
        FUZZ_CHECK(s.id >= -16 && s.id < 65536 * 16);
        std::array<std::u16string, 16> strings;
        const std::int32_t slot = (s.id % 16 + 16) % 16;
        strings[static_cast<std::size_t>(slot)] = s.text;
        const auto block = static_cast<std::uint16_t>(s.id < 0 ? 0 : s.id / 16 + 1);
        again.stringBlock(block, s.language, strings);
    }
    const auto reread = readResourceStrings(again.bytes().data(), again.bytes().size());
    FUZZ_CHECK(reread.error.empty());
    FUZZ_CHECK(same(reread.strings, read.strings));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] == 'S') {
        FuzzedDataProvider input(data + 1, size - 1);
        structured(input);
    } else {
        raw(data, size);
    }
    return 0;
}
