// SPDX-License-Identifier: MIT
// The string family against std::string and the C string functions: appending one
// character at a time, assigning and comparing short texts, and splitting a text
// into tokens with KsBufferString against strtok_r.
//
// Names follow "<pair>/<side>": side "vorad" is the library, "peer" the facility a
// user would pick instead, any other side an extra reference. bench/run pairs them.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "vorad/vorad.h"

namespace {

// Appending one character at a time up to this length.
constexpr std::size_t kAppendedLength = 60000;
// Length of the texts assigned and compared.
constexpr std::size_t kShortTextLength = 100;
// The text split into tokens: this many bytes, this many delimiters, no empty field
// (strtok_r would skip those).
constexpr std::size_t kSplitTextLength = 60000;
constexpr std::size_t kSplitDelimiters = 10000;
constexpr char kDelimiter = ',';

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
VORAD_BENCHMARK(appendCharVorad)->Name("string_append_char/vorad")->Unit(benchmark::kMicrosecond);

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
VORAD_BENCHMARK(appendCharPeer)->Name("string_append_char/peer")->Unit(benchmark::kMicrosecond);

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
VORAD_BENCHMARK(assignVorad)->Name("string_assign_100/vorad");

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
VORAD_BENCHMARK(assignPeer)->Name("string_assign_100/peer");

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
VORAD_BENCHMARK(compareVorad)->Name("string_compare_100/vorad");

void comparePeer(benchmark::State& state) {
    const std::string same = shortText('a');
    const std::string text(same);
    const char* other = same.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(text == other);
    }
}
VORAD_BENCHMARK(comparePeer)->Name("string_compare_100/peer");

void compareStrcasecmp(benchmark::State& state) {
    const std::string same = shortText('a');
    const std::string text(same);
    const char* other = same.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(strcasecmp(text.c_str(), other) == 0);
    }
}
VORAD_BENCHMARK(compareStrcasecmp)->Name("string_compare_100/strcasecmp");

// Texts that differ only in the case of their letters: every byte goes through the
// case folding. strcasecmp folds the same way in the C locale.
void compareCaseVorad(benchmark::State& state) {
    const std::string lower = shortText('a');
    const std::string upper = shortText('A');
    const KsString text(lower.c_str());
    const char* other = upper.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(text == other);
    }
}
VORAD_BENCHMARK(compareCaseVorad)->Name("string_compare_case_100/vorad");

void compareCasePeer(benchmark::State& state) {
    const std::string lower = shortText('a');
    const std::string upper = shortText('A');
    const char* text = lower.c_str();
    const char* other = upper.c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(other);
        benchmark::DoNotOptimize(strcasecmp(text, other) == 0);
    }
}
VORAD_BENCHMARK(compareCasePeer)->Name("string_compare_case_100/peer");

// Fields of 1 to 9 letters, their lengths drawn at random and then evened out so
// that the text has exactly kSplitTextLength bytes.
std::string splitText() {
    std::vector<std::size_t> lengths(kSplitDelimiters + 1, 1);
    std::mt19937 random(3);
    std::size_t letters = lengths.size();
    while (letters < kSplitTextLength - kSplitDelimiters) {
        std::size_t& length = lengths[random() % lengths.size()];
        if (length < 9) {
            ++length;
            ++letters;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (i != 0) {
            text.push_back(kDelimiter);
        }
        text.append(lengths[i], static_cast<char>('a' + i % 26));
    }
    return text;
}

// Each pass copies the text (the token string keeps its own copy, strtok_r needs a
// writable one) and visits every token.
void splitVorad(benchmark::State& state) {
    const std::string text = splitText();
    for (auto _ : state) {
        KsBufferString tokens(text.c_str(), kDelimiter);
        std::size_t count = 1;
        benchmark::DoNotOptimize(tokens.str());
        while (tokens.nextToken() != 0) {
            benchmark::DoNotOptimize(tokens.str());
            ++count;
        }
        if (count != kSplitDelimiters + 1) {
            state.SkipWithError("tokens lost");
            break;
        }
    }
}
VORAD_BENCHMARK(splitVorad)->Name("token_split_60k/vorad")->Unit(benchmark::kMicrosecond);

void splitPeer(benchmark::State& state) {
    const std::string text = splitText();
    std::vector<char> copy(text.size() + 1);
    const char delimiters[] = {kDelimiter, '\0'};
    for (auto _ : state) {
        std::memcpy(copy.data(), text.c_str(), text.size() + 1);
        char* rest = nullptr;
        std::size_t count = 0;
        for (char* token = strtok_r(copy.data(), delimiters, &rest); token != nullptr;
             token = strtok_r(nullptr, delimiters, &rest)) {
            benchmark::DoNotOptimize(token);
            ++count;
        }
        if (count != kSplitDelimiters + 1) {
            state.SkipWithError("tokens lost");
            break;
        }
    }
}
VORAD_BENCHMARK(splitPeer)->Name("token_split_60k/peer")->Unit(benchmark::kMicrosecond);

}  // namespace
