// SPDX-License-Identifier: MIT
// Text of vectors: our extraction and insertion over the same text as the standard ones and
// std::from_chars (streamio_peers.cpp); built as a user of the installed library builds.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

void text_read_orbitrel(benchmark::State& s) {
    reading(s, [](std::istream& is, Triple& t) {
        cVector3 v;
        is >> v;
        t = {v.x, v.y, v.z};
    });
}

void text_write_orbitrel(benchmark::State& s) {
    const std::vector<cVector3> v = asVectors<cVector3>(triples(1));
    writing(s, [&v](std::ostream& os, size_t i) { os << v[i] << '\n'; });
}

ORBITREL_BENCH(text_read_orbitrel, "text/read vector/orbitrel");
ORBITREL_BENCH(text_write_orbitrel, "text/write vector/orbitrel");

}  // namespace
