// SPDX-License-Identifier: MIT
// The records `ksrec pack` reads: text lines (pack_parser.h) or JSON objects
// (json_records.h), with errors that name the input and line.
#ifndef VORAD_TOOLS_KSREC_PACK_INPUT_H
#define VORAD_TOOLS_KSREC_PACK_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "json_records.h"
#include "pack_parser.h"

namespace ksrec {

class PackInput {
  public:
    // Reads `in` (not owned), named `name` in errors, as JSON when `json`.
    PackInput(std::FILE* in, std::string name, bool json);

    // The next record: true with `tag` and `data` set. False at the end of the
    // input, or on bad input or a failed read, with error() set.
    bool next(std::uint16_t& tag, std::string& data);
    // The reserved header word of the record next() gave: 0 but where a JSON
    // object gives "reserved".
    std::uint16_t reserved() const { return reservedWord; }
    // Empty after a clean end; else "NAME:LINE: reason", or "NAME: reason" for a
    // failed read.
    const std::string& error() const { return message; }

  private:
    bool nextLine(std::uint16_t& tag, std::string& data);
    bool nextJson(std::uint16_t& tag, std::string& data);
    bool fail(std::uint64_t line, const std::string& reason);
    bool failRead(int error);

    std::string name;
    bool json;
    LineReader lines;
    JsonRecordReader objects;
    std::uint64_t lineNumber = 0;  // text: lines read so far
    std::string line;
    std::string message;
    std::uint16_t reservedWord = 0;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_PACK_INPUT_H
