// The string family against std::string and the C string functions: appending one
// character at a time, assigning and comparing short texts.
//
// Names follow "<pair>/<side>": side "vorad" is the library, "peer" the facility a
// user would pick instead, any other side an extra reference. bench/run pairs them.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstddef>
#include <string>

#include "vorad/vorad.h"

namespace {

// Appending one character at a time up to this length.
constexpr std::size_t kAppendedLength = 60000;
// Length of the texts assigned and compared.
constexpr std::size_t kShortTextLength = 100;

std::string shortText(char first) {
    std::string text;
    for (std::size_t i = 0; i < kShortTextLength; ++i) {
        text.push_back(static_cast<char>(first + i % 26));
    }
    return text;
}

void appendCharVorad(benchmark::State& state) {
    for (auto _ : state) {
        KsString text;
        for (std::size_t i = 0; i < kAppendedLength; ++i) {
            text.append(static_cast<char>('a' + i % 26));
        }
        benchmark::DoNotOptimize(text.str());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAppendedLength));
}
BENCHMARK(appendCharVorad)->Name("string_append_char/vorad")->Unit(benchmark::kMicrosecond);

void appendCharPeer(benchmark::State& state) {
    for (auto _ : state) {
        std::string text;
        for (std::size_t i = 0; i < kAppendedLength; ++i) {
            text.push_back(static_cast<char>('a' + i % 26));
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAppendedLength));
}
BENCHMARK(appendCharPeer)->Name("string_append_char/peer")->Unit(benchmark::kMicrosecond);

// Two assignments an iteration, alternating texts so that each one copies.
void assignVorad(benchmark::State& state) {
    const std::string first = shortText('a');
    const std::string second = shortText('A');
    KsString text(first.c_str());
    for (auto _ : state) {
        text = second.c_str();
        benchmark::DoNotOptimize(text.str());
        text = first.c_str();
        benchmark::DoNotOptimize(text.str());
    }
}
BENCHMARK(assignVorad)->Name("string_assign_100/vorad");

void assignPeer(benchmark::State& state) {
    const std::string first = shortText('a');
    const std::string second = shortText('A');
    std::string text(first);
    for (auto _ : state) {
        text = second.c_str();
        benchmark::DoNotOptimize(text.data());
        text = first.c_str();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(assignPeer)->Name("string_assign_100/peer");

// Equal texts, so that every comparison reads all 100 bytes. KsString's comparison
// ignores the case of ASCII letters: strcasecmp is the like-for-like reference.
void compareVorad(benchmark::State& state) {
    const std::string same = shortText('a');
    const KsString text(same.c_str());
    const char* other = same.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(text == other);
    }
}
BENCHMARK(compareVorad)->Name("string_compare_100/vorad");

void comparePeer(benchmark::State& state) {
    const std::string same = shortText('a');
    const std::string text(same);
    const char* other = same.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(text == other);
    }
}
BENCHMARK(comparePeer)->Name("string_compare_100/peer");

void compareStrcasecmp(benchmark::State& state) {
    const std::string same = shortText('a');
    const std::string text(same);
    const char* other = same.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(strcasecmp(text.c_str(), other) == 0);
    }
}
BENCHMARK(compareStrcasecmp)->Name("string_compare_100/strcasecmp");

}  // namespace
