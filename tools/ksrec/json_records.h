// SPDX-License-Identifier: MIT
// The JSON input of `ksrec pack --json`: the objects `ksrec dump --json` prints,
//   {"index":0,"offset":0,"tag":5,"length":3,"data":"616263"}
// one after another, separated by any JSON white space (so one per line, or as a
// JSON tool pretty-prints them). "tag" (an integer from 0 to 65535) and "data" (hex
// digit pairs, at most 16377 bytes) are needed; "length", when given, must equal
// the data's byte count; "reserved", when given, is the header's reserved word (an
// integer from 0 to 65535); "index" and "offset" may hold any number and are
// ignored, so that records may be left out or reordered. Other members are refused.
// An object of more than kMaxObjectBytes is refused, which bounds memory.
//
// The JSON itself is read by nlohmann::json's SAX parser, one object at a time;
// the record checks and their messages are the tool's own.
#ifndef VORAD_TOOLS_KSREC_JSON_RECORDS_H
#define VORAD_TOOLS_KSREC_JSON_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ksrec {

// One record read from JSON.
struct JsonRecord {
    std::uint16_t tag = 0;
    std::uint16_t reserved = 0;
    std::string data;
};

// Reads `in` from where it stands, through its own buffer; does not own it.
class JsonByteSource {
  public:
    static constexpr std::size_t kMaxObjectBytes = 1 << 20;

    explicit JsonByteSource(std::FILE* in) : in(in) {}

    // The next byte, or EOF at the end of the input, on a read error (see
    // error()) or past kMaxObjectBytes since startObject() (see overLimit()).
    int peek() {
        if (at == end && !fill()) {
            return EOF;
        }
        return limited && objectBytes >= kMaxObjectBytes ? EOF
                                                         : static_cast<unsigned char>(buffer[at]);
    }
    // Moves past the byte peek() gave (not EOF).
    void take() {
        if (newlinePending) {
            ++lineNumber;
        }
        last = buffer[at];
        newlinePending = last == '\n';
        ++at;
        ++objectBytes;
    }
    void startObject() {
        objectBytes = 0;
        limited = true;
    }
    void endObject() { limited = false; }
    bool overLimit() const { return limited && objectBytes >= kMaxObjectBytes; }

    // The last byte taken.
    char lastTaken() const { return last; }
    // The line (from 1) of the last byte taken.
    std::uint64_t line() const { return lineNumber; }
    // The errno of a failed read, or 0.
    int error() const { return readError; }

  private:
    bool fill();

    std::FILE* in;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    std::size_t at = 0;
    std::size_t end = 0;
    std::uint64_t lineNumber = 1;
    bool newlinePending = false;
    char last = 0;
    std::size_t objectBytes = 0;
    bool limited = false;
    int readError = 0;
};

class JsonRecordReader {
  public:
    enum class Result { kRecord, kEnd, kError };

    explicit JsonRecordReader(std::FILE* in) : source(in) {}

    // Reads the next object. kRecord with `record` set; kEnd when only white
    // space is left; kError with `reason` set (e.g. "'z' is not a hex digit"),
    // after which line() tells where. A failed read is kError too, with
    // readError() set.
    Result next(JsonRecord& record, std::string& reason);
    // The line (from 1) of the last character read.
    std::uint64_t line() const { return source.line(); }
    // The errno of a failed read, or 0.
    int readError() const { return source.error(); }

  private:
    JsonByteSource source;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_JSON_RECORDS_H
