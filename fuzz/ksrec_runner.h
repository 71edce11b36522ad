// SPDX-License-Identifier: MIT
// Runs ksrec commands in-process for the ksrec fuzz targets: standard input from
// a byte string, standard output and error into strings.
#ifndef VORAD_FUZZ_KSREC_RUNNER_H
#define VORAD_FUZZ_KSREC_RUNNER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

namespace vorad::fuzz {

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The options of `command` on standard input ("-"), with --json when `json`.
ksrec::Options ksrecOptions(ksrec::Command command, bool json = false);

// Runs `options` (FILE and INPUT "-") with `input` as standard input.
CommandRun runKsrec(const ksrec::Options& options, const std::string& input);

// A stdio stream reading `bytes`, which must outlive it.
std::FILE* readingStream(const std::string& bytes);

struct PackedRecord {
    std::uint16_t tag;
    std::string data;
};
inline bool operator==(const PackedRecord& a, const PackedRecord& b) {
    return a.tag == b.tag && a.data == b.data;
}

// The records of pack input `text` (JSON when `json`) as ksrec's parser reads
// them. False with `error` set ("fuzz:LINE: reason") on bad input.
bool parsePackInput(const std::string& text, bool json, std::vector<PackedRecord>& records,
                    std::string& error);

// The records laid out as the format has them.
std::string framed(const std::vector<PackedRecord>& records);

}  // namespace vorad::fuzz

#endif  // VORAD_FUZZ_KSREC_RUNNER_H
