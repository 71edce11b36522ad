// SPDX-License-Identifier: MIT
// The ksrec tool on large inputs: `pack --json` of a generated JSON file and
// `dump --json` of a generated record file, each run as a process. The peer is
// `cat` of the same input: the cost of only reading it and writing as much. Each
// side reports the peak resident size of its process (peak_rss_kb), which must
// not grow with the input.
//
// Names follow "<pair>/<side>": bench/run pairs them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

// The record file holds about this many bytes; its JSON about 2.2 times more.
constexpr std::uint64_t kRecordFileBytes = 24u << 20;
constexpr std::uint16_t kLongestData = 16377;

const std::string kFolder = KSREC_BENCH_FOLDER;
const std::string kRecordFile = kFolder + "/big.rec";
const std::string kJsonFile = kFolder + "/big.json";
const std::string kPackedFile = kFolder + "/packed.rec";

// Runs `argv` with standard input from `in` and standard output to `out`; returns
// the child's peak resident size in KiB, or -1 when it failed.
long runProcess(std::vector<std::string> argv, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (std::string& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// Records of every length class: none, short, page-sized and the longest, with
// random bytes and tags.
void writeRecordFile() {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    std::string bytes;
    bytes.reserve(kRecordFileBytes + kLongestData + 6);
    while (bytes.size() < kRecordFileBytes) {
        const int k = kind(random);
        const std::uint16_t length = k == 0  ? 0
                                     : k < 6 ? static_cast<std::uint16_t>(byte(random))
                                     : k < 9 ? 4096
                                             : kLongestData;
        const auto tag = static_cast<std::uint16_t>(random());
        for (unsigned word : {unsigned{tag}, unsigned{length}, 0u}) {
            bytes.push_back(static_cast<char>(word & 0xFF));
            bytes.push_back(static_cast<char>(word >> 8));
        }
        for (std::uint16_t i = 0; i < length; ++i) {
            bytes.push_back(static_cast<char>(byte(random)));
        }
    }
    std::FILE* file = std::fopen(kRecordFile.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(kRecordFile.c_str());
        std::exit(1);
    }
}

// Makes the inputs once per process: the record file, and its JSON as the tool
// dumps it.
bool inputsReady() {
    static const bool ready = [] {
        std::filesystem::create_directories(kFolder);
        writeRecordFile();
        return runProcess({KSREC_PATH, "dump", "--json", kRecordFile}, "/dev/null", kJsonFile) >= 0;
    }();
    return ready;
}

std::uint64_t sizeOf(const std::string& path) {
    return std::filesystem::file_size(path);
}

// Runs `argv` once per iteration; counts the bytes of `input` and reports the
// largest peak resident size seen.
void runEach(benchmark::State& state, const std::vector<std::string>& argv,
             const std::string& input, const std::string& out) {
    if (!inputsReady()) {
        state.SkipWithError("cannot make the inputs");
        return;
    }
    long peak = 0;
    for (auto _ : state) {
        const long rss = runProcess(argv, "/dev/null", out);
        if (rss < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sizeOf(input)));
    state.counters["peak_rss_kb"] = static_cast<double>(peak);
}

void ksrecPackJsonVorad(benchmark::State& state) {
    runEach(state, {KSREC_PATH, "pack", "--json", "--input", kJsonFile, kPackedFile}, kJsonFile,
            "/dev/null");
}

void ksrecPackJsonPeer(benchmark::State& state) {
    runEach(state, {"/bin/cat", kJsonFile}, kJsonFile, kPackedFile);
}

void ksrecDumpJsonVorad(benchmark::State& state) {
    runEach(state, {KSREC_PATH, "dump", "--json", kRecordFile}, kRecordFile, "/dev/null");
}

void ksrecDumpJsonPeer(benchmark::State& state) {
    runEach(state, {"/bin/cat", kRecordFile}, kRecordFile, "/dev/null");
}

}  // namespace

BENCHMARK(ksrecPackJsonVorad)
    ->Name("ksrec_pack_json/vorad")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vorad::bench::iterationsFromEnvironment);
BENCHMARK(ksrecPackJsonPeer)
    ->Name("ksrec_pack_json/peer")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vorad::bench::iterationsFromEnvironment);
BENCHMARK(ksrecDumpJsonVorad)
    ->Name("ksrec_dump_json/vorad")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vorad::bench::iterationsFromEnvironment);
BENCHMARK(ksrecDumpJsonPeer)
    ->Name("ksrec_dump_json/peer")
    ->Unit(benchmark::kMillisecond)
    ->Apply(vorad::bench::iterationsFromEnvironment);
