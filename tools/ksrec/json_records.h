// SPDX-License-Identifier: MIT
// The JSON input of `ksrec pack --json`: the objects `ksrec dump --json` prints,
//   {"index":0,"offset":0,"tag":5,"length":3,"data":"616263"}
// one after another, separated by any JSON white space (so one per line, or as a
// JSON tool pretty-prints them). "tag" (an integer from 0 to 65535) and "data" (hex
// digit pairs, at most 16377 bytes) are needed; "length", when given, must equal
// the data's byte count; "index" and "offset" may hold any number and are ignored,
// so that records may be left out or reordered. Other members are refused.
#ifndef VORAD_TOOLS_KSREC_JSON_RECORDS_H
#define VORAD_TOOLS_KSREC_JSON_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace ksrec {

class JsonRecordReader {
  public:
    enum class Result { kRecord, kEnd, kError };

    // Reads `in` from where it stands; does not own it.
    explicit JsonRecordReader(std::FILE* in) : in(in) {}

    // Reads the next object. kRecord with `tag` and `data` set; kEnd when only
    // white space is left; kError with `reason` set (e.g. "'z' is not a hex
    // digit"), after which line() tells where. A failed read is kError too, with
    // readError() set.
    Result next(std::uint16_t& tag, std::string& data, std::string& reason);
    // The line (from 1) of the last character read.
    std::uint64_t line() const { return lineNumber; }
    // The errno of a failed read, or 0.
    int readError() const { return error; }

  private:
    struct Members;

    int get();
    int peek();
    void skipWhiteSpace();
    bool expect(char wanted, const char* what, std::string& reason);
    bool parseMember(Members& members, std::string& reason);
    bool parseName(std::string& name, std::string& reason);
    bool parseStringChar(int& byte, std::string& reason);
    bool parseData(std::string& data, std::string& reason);
    bool parseNumber(std::string& number, std::string& reason);
    bool endOfInput(std::string& reason);

    std::FILE* in;
    std::uint64_t lineNumber = 1;
    bool newlinePending = false;  // the last character read was '\n'
    int error = 0;
};

}  // namespace ksrec

#endif  // VORAD_TOOLS_KSREC_JSON_RECORDS_H
