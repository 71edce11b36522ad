// SPDX-License-Identifier: MIT
// The input of `ksrec pack`: one record per line, as
//   TAG HEX        e.g.  5 616263   or   0x10 61 62 63
//   TAG "TEXT"     e.g.  5 "abc\n"  (C escapes)
//   TAG            a record without data
// TAG is decimal or 0x-hex, at most 65535; HEX is pairs of hex digits, which may be
// separated by blanks. Blank lines and lines starting with # hold no record.
#ifndef VORAD_TOOLS_KSREC_PACK_PARSER_H
#define VORAD_TOOLS_KSREC_PACK_PARSER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ksrec {

// One parsed input line.
struct PackLine {
    enum class Kind { kNoRecord, kRecord, kError };
    Kind kind = Kind::kNoRecord;
    std::uint16_t tag = 0;
    std::string data;    // the record's bytes (kRecord)
    std::string reason;  // why the line was rejected (kError)
};

// Parses one line, without its line end (a trailing CR is taken as a blank).
// Never fails otherwise than by returning kError with a reason such as
// "tag 70000 is over 65535".
PackLine parsePackLine(std::string_view line);

// `text` as it may be shown in a message: printable ASCII as itself, any other
// byte (a NUL, a control character, a terminal escape) as \xHH.
std::string shownText(std::string_view text);

// Parses a TAG token (decimal or 0x-hex, at most 65535). False with `reason` set,
// e.g. "tag 70000 is over 65535".
bool parseTag(std::string_view token, std::uint16_t& tag, std::string& reason);

// The value of the hex digit `c` (either case), or -1 when it is no hex digit.
int hexDigitValue(int c);

// Appends the byte of the hex digits `high` and `low` to `data`. False with
// `reason` set when either is not a hex digit or `data` already holds the most a
// record takes.
bool appendHexByte(char high, char low, std::string& data, std::string& reason);

// Reads lines from a stdio stream, keeping memory bounded: a line longer than
// kMaxLineLength is reported as too long instead of being stored whole.
class LineReader {
  public:
    static constexpr std::size_t kMaxLineLength = 1 << 20;

    explicit LineReader(std::FILE* in) : in(in) {}

    // Reads the next line into `line` (without its '\n'). False at the end of the
    // input or on a read error (see failed()).
    bool next(std::string& line);
    // True when the last line read was longer than kMaxLineLength; `line` then
    // holds only its first kMaxLineLength bytes.
    bool tooLong() const { return overflow; }
    // True when reading stopped on an error rather than at the end of the input.
    bool failed() const { return std::ferror(in) != 0; }

  private:
    std::FILE* in;
    bool overflow = false;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_PACK_PARSER_H
