// SPDX-License-Identifier: MIT
// Shared by the bench binaries: registration that bench/run can pin to a fixed
// number of iterations, so that callgrind counts the instructions of a known
// number of iterations.
#ifndef VORAD_BENCH_BENCH_SUPPORT_H
#define VORAD_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vorad::bench {

// With VORAD_BENCH_ITERATIONS set to a positive count, the benchmark runs exactly
// that many iterations instead of as many as its minimum time takes.
inline void iterationsFromEnvironment(benchmark::internal::Benchmark* registered) {
    const char* text = std::getenv("VORAD_BENCH_ITERATIONS");
    const long long iterations = text != nullptr ? std::atoll(text) : 0;
    if (iterations > 0) {
        registered->Iterations(iterations);
    }
}

}  // namespace vorad::bench

// BENCHMARK(function), open to bench/run's fixed iteration count.
#define VORAD_BENCHMARK(function) \
    BENCHMARK(function)->Apply(vorad::bench::iterationsFromEnvironment)

#endif  // VORAD_BENCH_BENCH_SUPPORT_H
