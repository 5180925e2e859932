// cRandomizer against the standard engines and distributions: kCount draws per iteration.
#include "bench_data.h"

#include <randomizer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

template <class Draw>
void draws(benchmark::State& state, Draw draw) {
    using R = decltype(draw());
    std::vector<R> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; i++) out[i] = draw();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void random_raw_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomUnsigned(); });
}
void random_raw_minstd(benchmark::State& s) {
    std::minstd_rand r(1);
    draws(s, [&] { return uint32_t(r()); });
}
void random_raw_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    draws(s, [&] { return uint32_t(r()); });
}

void random_fraction_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomFraction(); });
}
void random_fraction_minstd(benchmark::State& s) {
    std::minstd_rand r(1);
    std::uniform_real_distribution<float> d(0, 1);
    draws(s, [&] { return d(r); });
}
void random_fraction_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    std::uniform_real_distribution<float> d(0, 1);
    draws(s, [&] { return d(r); });
}

void random_int_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomInt(2, 15); });
}
void random_int_minstd(benchmark::State& s) {
    std::minstd_rand r(1);
    std::uniform_int_distribution<int32_t> d(2, 15);
    draws(s, [&] { return d(r); });
}
void random_int_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    std::uniform_int_distribution<int32_t> d(2, 15);
    draws(s, [&] { return d(r); });
}

struct Unit {
    float x, y, z;
};

void random_unitvector_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] {
        Unit u;
        r.randomUnitVector(u.x, u.y, u.z);
        return u;
    });
}
// The same rejection from the ball with the same length test, on the standard engine.
void random_unitvector_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    std::uniform_real_distribution<float> d(-1, 1);
    draws(s, [&] {
        Unit u;
        float length = 0;
        while (length <= 0.001) {
            do {
                u = {d(r), d(r), d(r)};
            } while (double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z > 1.0);
            length = float(std::sqrt(double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z));
        }
        return Unit{u.x / length, u.y / length, u.z / length};
    });
}

BENCHMARK(random_raw_orbitrel)->Name("random/raw 32 bits/orbitrel");
BENCHMARK(random_raw_minstd)->Name("random/raw 32 bits/std::minstd_rand");
BENCHMARK(random_raw_mt19937)->Name("random/raw 32 bits/std::mt19937");
BENCHMARK(random_fraction_orbitrel)->Name("random/fraction/orbitrel");
BENCHMARK(random_fraction_minstd)->Name("random/fraction/uniform_real minstd_rand");
BENCHMARK(random_fraction_mt19937)->Name("random/fraction/uniform_real mt19937");
BENCHMARK(random_int_orbitrel)->Name("random/int in [2, 15]/orbitrel");
BENCHMARK(random_int_minstd)->Name("random/int in [2, 15]/uniform_int minstd_rand");
BENCHMARK(random_int_mt19937)->Name("random/int in [2, 15]/uniform_int mt19937");
BENCHMARK(random_unitvector_orbitrel)->Name("random/unit vector/orbitrel");
BENCHMARK(random_unitvector_mt19937)->Name("random/unit vector/same rejection mt19937");

}  // namespace
