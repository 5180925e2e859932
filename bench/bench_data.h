// SPDX-License-Identifier: MIT
// Inputs and harness shared by the benchmarks: the same pseudo-random values for our types and
// the peers', enough of them that nothing folds to a constant, built once. Nothing here depends
// on the library, so that the peers' translation units can be built without it.
#ifndef ORBITREL_BENCH_DATA_H
#define ORBITREL_BENCH_DATA_H

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

inline constexpr size_t kCount = 1024;
/// The number of threads of the rows that draw from several at once.
inline constexpr int kDrawingThreads = 4;

struct Triple {
    float x, y, z;
};

/// kCount triples with components in [-10, 10], the same on every call.
const std::vector<Triple>& triples(unsigned seed);

/// The triples of seed 1 as text, one vector a line, as the standard float insertion writes
/// them.
const std::string& vectorText();

/// kCount rigid motions (a rotation about a pseudo-random axis and a translation) as 16
/// elements row by row, built by the library so that every side works on the same matrices.
const std::vector<std::array<float, 16>>& motionElements(unsigned seed);

template <class V>
std::vector<V> asVectors(const std::vector<Triple>& t) {
    std::vector<V> out;
    for (const Triple& p : t) out.push_back(V(p.x, p.y, p.z));
    return out;
}

/// Registers a benchmark and the source file it is compiled in (the table reports that file's
/// flags). ORBITREL_BENCH_ITERATIONS fixes its iteration count, so that two runs under callgrind
/// differ by whole iterations and their difference counts the work of one.
benchmark::internal::Benchmark* registerBench(const char* name, void (*fn)(benchmark::State&),
                                              const char* file);
#define ORBITREL_BENCH_CONCAT2(a, b) a##b
#define ORBITREL_BENCH_CONCAT(a, b) ORBITREL_BENCH_CONCAT2(a, b)
#define ORBITREL_BENCH(fn, name)                                                         \
    [[maybe_unused]] static benchmark::internal::Benchmark* const ORBITREL_BENCH_CONCAT( \
        registered_, __COUNTER__) = registerBench(name, fn, __FILE__)
/// The same in kDrawingThreads threads at once, timed by the clock on the wall.
#define ORBITREL_BENCH_THREADS(fn, name)                                                 \
    [[maybe_unused]] static benchmark::internal::Benchmark* const ORBITREL_BENCH_CONCAT( \
        registered_, __COUNTER__) =                                                      \
        registerBench(name, fn, __FILE__)->Threads(kDrawingThreads)->UseRealTime()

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

/// out[i] = op(angle, axis) over kCount angles in [-pi, pi] and axes of any length, the same
/// for every side. The angles are made before the timed loop: a division there ahead of each
/// sine and cosine slowed glm's rotate by 13 % and ours by 2 %, which a caller holding its
/// angles does not pay.
template <class R, class Op>
void rotations(benchmark::State& state, Op op) {
    const std::vector<Triple>& t = triples(1);
    std::vector<float> angles;
    for (const Triple& a : t) angles.push_back(a.x / 10 * 3.14159f);
    std::vector<R> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; i++) out[i] = op(angles[i], t[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

/// out[i] = draw() kCount times an iteration, the results kept. Counted per thread: with
/// several threads and real time, the figure is one thread's time for a draw while the others
/// draw too.
template <class Draw>
void draws(benchmark::State& state, Draw draw) {
    using R = decltype(draw());
    std::vector<R> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; i++) out[i] = draw();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount / state.threads());
}

/// read(stream, out[i]) kCount times an iteration from a fresh stream over vectorText().
template <class Read>
void reading(benchmark::State& state, Read read) {
    std::vector<Triple> out(kCount);
    for (auto _ : state) {
        std::istringstream is(vectorText());
        for (size_t i = 0; i < kCount; i++) read(is, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vectorText().size()));
}

/// write(stream, i) for i below kCount an iteration into a fresh string stream.
template <class Write>
void writing(benchmark::State& state, Write write) {
    for (auto _ : state) {
        std::ostringstream os;
        for (size_t i = 0; i < kCount; i++) write(os, i);
        benchmark::DoNotOptimize(os.str().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

#endif
