// SPDX-License-Identifier: MIT
#include "output_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "record_format.h"

namespace ksrec {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The width of the hex preview of kPreviewBytes bytes: two digits and a blank each.
constexpr int kPreviewHexWidth = kPreviewBytes * 3 - 1;

// For a text that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, which
// erases everything as wanted.
std::string rightTrimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Two lower-case digits per byte, high half first: "abc" becomes "616263". No bytes give an empty
// string.
std::string hexBytes(const char* data, std::size_t count) {
    std::string hex(count * 2, '\0');
    char* out = hex.data();
    for (std::size_t i = 0; i < count; ++i) {
        // Where char is signed, a byte such as 0xFF would be negative and its shifted value no
        // index into kHexDigits.
        const auto byte = static_cast<unsigned char>(data[i]);
        out[2 * i] = kHexDigits[byte >> 4];
        out[2 * i + 1] = kHexDigits[byte & 0xF];
    }
    return hex;
}

// The columns follow the widths in dumpRow()'s format; change both together.
std::string dumpHeading() {
    return "  index      offset    tag     hex  length  data";
}

std::string dumpRow(const RecordView& record) {
    const std::size_t shown = std::min<std::size_t>(record.length, kPreviewBytes);
    std::string hex;
    std::string ascii;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(record.data[i]);
        if (i != 0) {
            hex.push_back(' ');
        }
        hex += hexBytes(record.data + i, 1);
        // Fixed ASCII bounds, so the result does not depend on the locale as isprint() would.
        ascii.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
    }
    char row[192];
    // The hex is padded to its full width so that the ASCII column lines up for short records.
    std::snprintf(row, sizeof row, "%7" PRIu64 "  %10" PRIu64 "  %5u  0x%04x  %6u  %-*s  ",
                  record.index, record.offset, unsigned{record.tag}, unsigned{record.tag},
                  unsigned{record.length}, kPreviewHexWidth, hex.c_str());
    // Trimming removes that padding for a record without data, and also blanks that end the ASCII
    // preview.
    return rightTrimmed(row + ascii);
}

std::string jsonRow(const RecordView& record) {
    // Members in this order, and "reserved" only where the header's word is not 0.
    nlohmann::ordered_json row(nlohmann::ordered_json::value_t::object);
    row.emplace("index", record.index);
    row.emplace("offset", record.offset);
    row.emplace("tag", record.tag);
    row.emplace("length", record.length);
    if (record.reserved != 0) {
        row.emplace("reserved", record.reserved);
    }
    // Hex keeps the string plain ASCII; raw data that is not valid UTF-8 would make dump() throw.
    row.emplace("data", hexBytes(record.data, record.length));
    // Without an indent argument dump() puts the object on one line.
    return row.dump();
}

// For one record of 3 data bytes and a 6-byte header: "1 record, 3 data bytes, 9 bytes with
// headers".
std::string summary(std::uint64_t records, std::uint64_t dataBytes, std::uint64_t recordBytes) {
    return plural(records, "record", "records") + ", " +
           plural(dataBytes, "data byte", "data bytes") + ", " +
           plural(recordBytes, "byte", "bytes") + " with headers";
}

std::string statsHeading() {
    return "  tag     hex     records    data bytes";
}

std::string statsRow(std::uint16_t tag, std::uint64_t records, std::uint64_t dataBytes) {
    // Two 20-digit counts make the longest row 57 characters, which fits.
    char row[64];
    std::snprintf(row, sizeof row, "%5u  0x%04x  %10" PRIu64 "  %12" PRIu64, unsigned{tag},
                  unsigned{tag}, records, dataBytes);
    return row;
}

std::string statsTotal(std::uint64_t records, std::uint64_t dataBytes) {
    char row[64];
    // The 13 columns of "total" span the tag and hex columns of statsRow() (5 + 2 + 6), so the
    // counts line up below.
    std::snprintf(row, sizeof row, "%-13s  %10" PRIu64 "  %12" PRIu64, "total", records, dataBytes);
    return row;
}

}  // namespace ksrec
