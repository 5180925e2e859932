// SPDX-License-Identifier: MIT
// The standard engines and distributions, kCount draws per iteration, built as their users
// build them; cRandomizer's side is randomizer_bench.cpp.
#include "bench_data.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

// Times the standard random engines, alone and under the standard distributions, as the
// counterpart of the library's generator. Each benchmark seeds its engine with 1 before draws
// starts timing, so seeding is not counted and the sequence repeats from run to run. The lambdas
// hold engine and distribution by reference, so their state carries on from one iteration to the
// next.
void random_raw_minstd(benchmark::State& s) {
    std::minstd_rand r(1);
    draws(s, [&] { return uint32_t(r()); });
}
void random_raw_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    draws(s, [&] { return uint32_t(r()); });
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

void random_int_minstd(benchmark::State& s) {
    std::minstd_rand r(1);
    // Both bounds are included, giving 14 possible values, whereas the real distributions leave
    // out their upper bound.
    std::uniform_int_distribution<int32_t> d(2, 15);
    draws(s, [&] { return d(r); });
}
void random_int_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    std::uniform_int_distribution<int32_t> d(2, 15);
    draws(s, [&] { return d(r); });
}

// The C runtime's shared generator, which glibc guards with a lock: 31 bits a draw.
void random_shared_rand(benchmark::State& s) {
    std::srand(1);
    draws(s, [] { return std::rand(); });
}

struct Unit {
    float x, y, z;
};

// The same rejection from the ball with the same length test, on the standard engine.
void random_unitvector_mt19937(benchmark::State& s) {
    std::mt19937 r(1);
    std::uniform_real_distribution<float> d(-1, 1);
    draws(s, [&] {
        Unit u;
        float length = 0;
        // Starting from length 0 forces a first pass. Later passes happen only for a point within
        // 0.001 of the centre, too short to divide by reliably.
        while (length <= 0.001) {
            do {
                // Draws from the cube until the point is in the unit ball, which fills about 52 %
                // of it, so a vector takes about 5.7 draws on average. (0.9, 0.9, 0) is refused at
                // 1.62; (0.3, 0.4, 0) has length 0.5 and becomes (0.6, 0.8, 0).
                u = {d(r), d(r), d(r)};
            } while (double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z > 1.0);
            length = float(std::sqrt(double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z));
        }
        return Unit{u.x / length, u.y / length, u.z / length};
    });
}

ORBITREL_BENCH(random_raw_minstd, "random/raw 32 bits/std::minstd_rand");
ORBITREL_BENCH(random_raw_mt19937, "random/raw 32 bits/std::mt19937");
ORBITREL_BENCH(random_fraction_minstd, "random/fraction/uniform_real minstd_rand");
ORBITREL_BENCH(random_fraction_mt19937, "random/fraction/uniform_real mt19937");
ORBITREL_BENCH(random_int_minstd, "random/int from 2 to 15/uniform_int minstd_rand");
ORBITREL_BENCH(random_int_mt19937, "random/int from 2 to 15/uniform_int mt19937");
ORBITREL_BENCH(random_shared_rand, "random/raw 32 bits, shared instance/glibc rand");
ORBITREL_BENCH_THREADS(random_shared_rand, "random/raw 32 bits, 4 threads at once/glibc rand");
ORBITREL_BENCH(random_unitvector_mt19937, "random/unit vector/same rejection mt19937");

}  // namespace
