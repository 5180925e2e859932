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

// The shared instance, whose draws are atomic, against a plain instance reached as callers
// often reach one, through a pointer the compiler cannot follow: there the draw keeps its test
// for the shared instance, which a local instance like the one above drops. Each once alone
// and in kDrawingThreads threads at once, all on the shared instance or each on a plain one.
void random_shared_orbitrel(benchmark::State& s) {
    cRandomizer* r = cRandomizer::sharedRandomizer();
    draws(s, [&] { return r->randomUnsigned(); });
}

void random_shared_plain(benchmark::State& s) {
    cRandomizer plain(1);
    cRandomizer* r = &plain;
    benchmark::DoNotOptimize(r);
    draws(s, [&] { return r->randomUnsigned(); });
}

ORBITREL_BENCH(random_raw_orbitrel, "random/raw 32 bits/orbitrel");
ORBITREL_BENCH(random_shared_orbitrel, "random/raw 32 bits, shared instance/orbitrel");
ORBITREL_BENCH(random_shared_plain,
               "random/raw 32 bits, shared instance/plain instance by pointer");
ORBITREL_BENCH_THREADS(random_shared_orbitrel, "random/raw 32 bits, 4 threads at once/orbitrel");
ORBITREL_BENCH_THREADS(random_shared_plain,
                       "random/raw 32 bits, 4 threads at once/plain instance each");
ORBITREL_BENCH(random_fraction_orbitrel, "random/fraction/orbitrel");
ORBITREL_BENCH(random_int_orbitrel, "random/int from 2 to 15/orbitrel");
ORBITREL_BENCH(random_unitvector_orbitrel, "random/unit vector/orbitrel");

}  // namespace
