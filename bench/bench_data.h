// Inputs shared by the benchmarks: the same pseudo-random values for our types and the peers',
// enough of them that nothing folds to a constant, built once.
#ifndef ORBITREL_BENCH_DATA_H
#define ORBITREL_BENCH_DATA_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <random>
#include <vector>

inline constexpr size_t kCount = 1024;

struct Triple {
    float x, y, z;
};

/// kCount triples with components in [-10, 10], the same on every call.
inline const std::vector<Triple>& triples(unsigned seed) {
    static std::vector<Triple> sets[4];
    std::vector<Triple>& set = sets[seed % 4];
    if (set.empty()) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-10, 10);
        for (size_t i = 0; i < kCount; i++) set.push_back({d(rng), d(rng), d(rng)});
    }
    return set;
}

template <class V>
std::vector<V> asVectors(const std::vector<Triple>& t) {
    std::vector<V> out;
    for (const Triple& p : t) out.push_back(V(p.x, p.y, p.z));
    return out;
}

/// Registers a benchmark; ORBITREL_BENCH_ITERATIONS fixes its iteration count, so that two runs
/// under callgrind differ by whole iterations and their difference counts the work of one.
inline benchmark::internal::Benchmark* registerBench(const char* name,
                                                     void (*fn)(benchmark::State&)) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, fn);
    if (const char* n = std::getenv("ORBITREL_BENCH_ITERATIONS")) b->Iterations(std::atoll(n));
    return b;
}
#define ORBITREL_BENCH_CONCAT2(a, b) a##b
#define ORBITREL_BENCH_CONCAT(a, b) ORBITREL_BENCH_CONCAT2(a, b)
#define ORBITREL_BENCH(fn, name)                                                         \
    [[maybe_unused]] static benchmark::internal::Benchmark* const ORBITREL_BENCH_CONCAT( \
        registered_, __COUNTER__) = registerBench(name, fn)

/// out[i] = op(a[i], b[i]) over the arrays, every iteration, the results kept.
template <class A, class B, class Op>
void overPairs(benchmark::State& state, const std::vector<A>& a, const std::vector<B>& b, Op op) {
    using R = decltype(op(a[0], b[0]));
    std::vector<R> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; i++) out[i] = op(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

#endif
