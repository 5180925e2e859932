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

ORBITREL_BENCH(random_raw_orbitrel, "random/raw 32 bits/orbitrel");
ORBITREL_BENCH(random_raw_minstd, "random/raw 32 bits/std::minstd_rand");
ORBITREL_BENCH(random_raw_mt19937, "random/raw 32 bits/std::mt19937");
ORBITREL_BENCH(random_fraction_orbitrel, "random/fraction/orbitrel");
ORBITREL_BENCH(random_fraction_minstd, "random/fraction/uniform_real minstd_rand");
ORBITREL_BENCH(random_fraction_mt19937, "random/fraction/uniform_real mt19937");
ORBITREL_BENCH(random_int_orbitrel, "random/int from 2 to 15/orbitrel");
ORBITREL_BENCH(random_int_minstd, "random/int from 2 to 15/uniform_int minstd_rand");
ORBITREL_BENCH(random_int_mt19937, "random/int from 2 to 15/uniform_int mt19937");
ORBITREL_BENCH(random_unitvector_orbitrel, "random/unit vector/orbitrel");
ORBITREL_BENCH(random_unitvector_mt19937, "random/unit vector/same rejection mt19937");

}  // namespace
