// SPDX-License-Identifier: MIT
// ksrec's pack input parsers by the round trip parse -> write -> dump --json ->
// parse: the input is taken as pack's text lines and as its JSON objects; whatever
// either parser accepts must be written byte for byte as the format lays it out,
// and read back through `dump --json` and `pack --json` as the same records.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ksrec_runner.h"
#include "options.h"
#include "record_format.h"

namespace {

using vorad::fuzz::ksrecOptions;
using vorad::fuzz::PackedRecord;

void checkRoundTrip(const std::string& text, bool json) {
    std::vector<PackedRecord> records;
    std::string error;
    const bool parsed = vorad::fuzz::parsePackInput(text, json, records, error);
    for (const PackedRecord& record : records) {
        FUZZ_CHECK(record.data.size() <= ksrec::kMaxRecordData);
    }
    FUZZ_CHECK(parsed || error.rfind("fuzz:", 0) == 0);

    // pack writes exactly the parsed records, or nothing but the error.
    const auto packed = vorad::fuzz::runKsrec(ksrecOptions(ksrec::Command::kPack, json), text);
    if (!parsed) {
        FUZZ_CHECK(packed.status == ksrec::kExitError);
        FUZZ_CHECK(packed.err == "ksrec: standard input" + error.substr(4) + "\n");
        return;
    }
    FUZZ_CHECK(packed.status == ksrec::kExitOk);
    FUZZ_CHECK(packed.err.empty());
    FUZZ_CHECK(packed.out == vorad::fuzz::framed(records));

    // dump --json reads them back, and pack --json makes the same bytes again.
    const auto dumped =
        vorad::fuzz::runKsrec(ksrecOptions(ksrec::Command::kDump, true), packed.out);
    FUZZ_CHECK(dumped.status == ksrec::kExitOk);
    std::vector<PackedRecord> again;
    FUZZ_CHECK(vorad::fuzz::parsePackInput(dumped.out, true, again, error));
    FUZZ_CHECK(again == records);
    const auto repacked =
        vorad::fuzz::runKsrec(ksrecOptions(ksrec::Command::kPack, true), dumped.out);
    FUZZ_CHECK(repacked.status == ksrec::kExitOk);
    FUZZ_CHECK(repacked.out == packed.out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vorad::fuzz::resetHost();
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(text, false);
    checkRoundTrip(text, true);
    FUZZ_CHECK(vorad::fuzz::liveBlocks() == 0);
    FUZZ_CHECK(vorad::fuzz::outOfMemoryBoxes() == 0);
    return 0;
}
