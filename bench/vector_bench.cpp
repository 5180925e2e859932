// SPDX-License-Identifier: MIT
// cVector3 over the same arrays as the peers' (vector_peers.cpp), built as a user of the
// installed library builds: the header's inline code with this file's flags.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

template <class Op>
void binary(benchmark::State& state, Op op) {
    overPairs(state, asVectors<cVector3>(triples(1)), asVectors<cVector3>(triples(2)), op);
}

template <class Op>
void unary(benchmark::State& state, Op op) {
    binary(state, [op](const cVector3& a, const cVector3&) { return op(a); });
}

void vector_add(benchmark::State& s) {
    binary(s, [](const cVector3& a, const cVector3& b) { return a + b; });
}
void vector_scale(benchmark::State& s) {
    binary(s, [](const cVector3& a, const cVector3& b) { return b.x * a; });
}
void vector_dot(benchmark::State& s) {
    binary(s, [](const cVector3& a, const cVector3& b) { return a % b; });
}
void vector_cross(benchmark::State& s) {
    binary(s, [](const cVector3& a, const cVector3& b) { return cross(a, b); });
}
void vector_magnitude(benchmark::State& s) {
    unary(s, [](const cVector3& a) { return a.magnitude(); });
}
void vector_normalize(benchmark::State& s) {
    unary(s, [](const cVector3& a) { return a.normalized(); });
}

// The same formulas as ours with the sums and the square root in float: against these, the
// double precision the results' bits are defined by costs what the ratio shows.
void vector_dot_float(benchmark::State& s) {
    binary(s,
           [](const cVector3& a, const cVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; });
}
void vector_cross_float(benchmark::State& s) {
    binary(s, [](const cVector3& a, const cVector3& b) {
        return cVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    });
}
float floatMagnitude(const cVector3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
void vector_magnitude_float(benchmark::State& s) {
    unary(s, floatMagnitude);
}
void vector_normalize_float(benchmark::State& s) {
    unary(s, [](const cVector3& a) {
        const float m = floatMagnitude(a);
        return m >= 1e-5f ? cVector3(a.x / m, a.y / m, a.z / m) : cVector3(1, 0, 0);
    });
}

ORBITREL_BENCH(vector_add, "vector/add/orbitrel");
ORBITREL_BENCH(vector_scale, "vector/scale/orbitrel");
ORBITREL_BENCH(vector_dot, "vector/dot/orbitrel");
ORBITREL_BENCH(vector_cross, "vector/cross/orbitrel");
ORBITREL_BENCH(vector_magnitude, "vector/magnitude/orbitrel");
ORBITREL_BENCH(vector_normalize, "vector/normalize/orbitrel");
ORBITREL_BENCH(vector_dot_float, "vector/dot/ours in float");
ORBITREL_BENCH(vector_cross_float, "vector/cross/ours in float");
ORBITREL_BENCH(vector_magnitude_float, "vector/magnitude/ours in float");
ORBITREL_BENCH(vector_normalize_float, "vector/normalize/ours in float");

}  // namespace
