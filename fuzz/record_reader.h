// SPDX-License-Identifier: MIT
// Shared by the record targets: lays records out as the format has them, builds a
// record stream from the fuzzer's bytes (whole records, stray bytes, a cut end) and
// checks what KsFileMgr reads from it against a reference reader of the format.
#ifndef VORAD_FUZZ_RECORD_READER_H
#define VORAD_FUZZ_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

class KsFileMgr;

namespace vorad::fuzz {

// Longest stream built: the memory stream holds 64 blocks of 4096 bytes.
constexpr std::size_t kMaxStreamBytes = 200000;
// A record's header: its tag, its data length and a word no reader uses.
constexpr std::size_t kRecordHeaderSize = 6;

// One record as a writer lays it out: the header's words little-endian, the unused
// one 0, then the data (at most 65535 bytes).
std::string framedRecord(std::uint16_t tag, const std::string& data);

// A stream of records and stray bytes described by the input.
std::string buildRecordStream(FuzzedDataProvider& input);

// Reads `reader` (open on `stream`'s bytes) to its end, checking every result, the
// current record and the end against the reference reader.
void checkRecordReader(KsFileMgr& reader, const std::string& stream);

// What one readNextTag call gives by the reference reader.
struct ReferenceRead {
    std::int16_t result = 0;
    std::uint16_t tag = 0;
    std::uint16_t length = 0;
    std::string data;
    bool header = false;  // the call got as far as a header
};

// The reference reader's results for `stream`, call by call, up to and including
// the first that returns 0.
std::vector<ReferenceRead> referenceReads(const std::string& stream);

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_RECORD_READER_H
