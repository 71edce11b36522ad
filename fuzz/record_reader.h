// Shared by the record reader targets: builds a record stream from the fuzzer's
// bytes (whole records, stray bytes, a cut end) and checks what KsFileMgr reads
// from it against a reference reader of the record format.
#ifndef VORAD_FUZZ_RECORD_READER_H
#define VORAD_FUZZ_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

class KsFileMgr;

namespace vorad::fuzz {

// Longest stream built: the memory stream holds 64 blocks of 4096 bytes.
constexpr std::size_t kMaxStreamBytes = 200000;

// A stream of records and stray bytes described by the input.
std::string buildRecordStream(FuzzedDataProvider& input);

// Reads `reader` (open on `stream`'s bytes) to its end, checking every result, the
// current record and the end against the reference reader.
void checkRecordReader(KsFileMgr& reader, const std::string& stream);

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_RECORD_READER_H
