// SPDX-License-Identifier: MIT
// Writes compiled resource files (.res) the way resource compilers lay them out,
// for the tests and the fuzz target of the .res reader.
#ifndef VORAD_TESTS_SUPPORT_RES_WRITER_H
#define VORAD_TESTS_SUPPORT_RES_WRITER_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorad::test {

class ResWriter {
  public:
    ResWriter() { resource(0, 0, 0, {}); }  // the empty entry that opens every file

    // A resource with ordinal type and name.
    void resource(std::uint16_t type, std::uint16_t name, std::uint16_t language,
                  const std::vector<unsigned char>& data) {
        std::vector<unsigned char> header;
        ordinal(header, type);
        ordinal(header, name);
        tail(header, language);
        write(header, data);
    }

    // A resource whose type is a name rather than an ordinal.
    void namedTypeResource(const std::u16string& type, std::uint16_t name,
                           const std::vector<unsigned char>& data) {
        std::vector<unsigned char> header;
        for (const char16_t c : type) {
            word(header, c);
        }
        word(header, 0);
        ordinal(header, name);
        tail(header, 0);
        write(header, data);
    }

    // A string block: slot n of `strings` holds string (block - 1) * 16 + n.
    void stringBlock(std::uint16_t block, std::uint16_t language,
                     const std::array<std::u16string, 16>& strings) {
        resource(6, block, language, blockData(strings));
    }

    static std::vector<unsigned char> blockData(const std::array<std::u16string, 16>& strings) {
        std::vector<unsigned char> data;
        for (const std::u16string& s : strings) {
            word(data, static_cast<std::uint16_t>(s.size()));
            for (const char16_t c : s) {
                word(data, c);
            }
        }
        return data;
    }

    const std::vector<unsigned char>& bytes() const { return out; }

  private:
    static void word(std::vector<unsigned char>& to, std::uint16_t value) {
        to.push_back(static_cast<unsigned char>(value & 0xff));
        to.push_back(static_cast<unsigned char>(value >> 8));
    }
    static void dword(std::vector<unsigned char>& to, std::uint32_t value) {
        word(to, static_cast<std::uint16_t>(value & 0xffff));
        word(to, static_cast<std::uint16_t>(value >> 16));
    }
    static void ordinal(std::vector<unsigned char>& to, std::uint16_t value) {
        word(to, 0xffff);
        word(to, value);
    }
    // Padding to a DWORD (counted from the resource's start, 8 bytes before `to`),
    // then DataVersion, MemoryFlags, LanguageId, Version, Characteristics.
    static void tail(std::vector<unsigned char>& to, std::uint16_t language) {
        while (to.size() % 4 != 0) {
            to.push_back(0);
        }
        dword(to, 0);
        word(to, 0x1030);
        word(to, language);
        dword(to, 0);
        dword(to, 0);
    }
    void write(const std::vector<unsigned char>& header, const std::vector<unsigned char>& data) {
        dword(out, static_cast<std::uint32_t>(data.size()));
        dword(out, static_cast<std::uint32_t>(header.size() + 8));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }

    std::vector<unsigned char> out;
};

}  // namespace vorad::test

#endif  // VORAD_TESTS_SUPPORT_RES_WRITER_H
