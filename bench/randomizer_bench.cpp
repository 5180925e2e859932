// SPDX-License-Identifier: MIT
// cRandomizer, kCount draws per iteration, against the standard engines and distributions of
// randomizer_peers.cpp; built as a user of the installed library builds.
#include "bench_data.h"

#include <randomizer.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void random_raw_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomUnsigned(); });
}

void random_fraction_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomFraction(); });
}

void random_int_orbitrel(benchmark::State& s) {
    cRandomizer r(1);
    draws(s, [&] { return r.randomInt(2, 15); });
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

ORBITREL_BENCH(random_raw_orbitrel, "random/raw 32 bits/orbitrel");
ORBITREL_BENCH(random_fraction_orbitrel, "random/fraction/orbitrel");
ORBITREL_BENCH(random_int_orbitrel, "random/int from 2 to 15/orbitrel");
ORBITREL_BENCH(random_unitvector_orbitrel, "random/unit vector/orbitrel");

}  // namespace
