// SPDX-License-Identifier: MIT
// cMatrix3 on the same rigid motions as the peers' (matrix_peers.cpp), built as a user of the
// installed library builds.
#include "bench_data.h"

#include <vectormatrix.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

// Times the library's matrix product, transform, inverse and rotation, and makes the rigid motions
// that the peers measure too. motionElements builds each motion once with the library and keeps it
// as 16 plain floats; motions copies those floats back into cMatrix3, so both sides start from
// identical bits. The benchmarks hand these arrays and a small lambda to the shared loops, which
// do the timing. Both caches have four slots picked by seed % 4.
const std::vector<cMatrix3>& motions(unsigned seed) {
    static std::vector<cMatrix3> sets[4];
    std::vector<cMatrix3>& m = sets[seed % 4];
    if (m.empty()) {
        for (const std::array<float, 16>& e : motionElements(seed)) {
            cMatrix3 r;
            std::memcpy(r.elements, e.data(), sizeof r.elements);
            m.push_back(r);
        }
    }
    return m;
}

void matrix_product(benchmark::State& s) {
    overPairs(s, motions(1), motions(2),
              [](const cMatrix3& a, const cMatrix3& b) { return a * b; });
}

void matrix_transform(benchmark::State& s) {
    // The converted vectors are a temporary that lives until overPairs returns, and they are made
    // before its timed loop starts.
    overPairs(s, motions(1), asVectors<cVector3>(triples(3)),
              [](const cMatrix3& m, const cVector3& v) { return m * v; });
}

void matrix_inverse(benchmark::State& s) {
    // overPairs wants two arrays, so the same one is passed twice and the lambda ignores its
    // second argument.
    overPairs(s, motions(1), motions(1),
              [](const cMatrix3& a, const cMatrix3&) { return a.inverse(); });
}

void matrix_rotation(benchmark::State& s) {
    rotations<cMatrix3>(s, [](float angle, const Triple& a) {
        return rotation(cSpin(angle, cVector3(a.x, a.y, a.z)));
    });
}

// The rotation with its sine and cosine in float, the rest as ours: the cost of the double
// precision trigonometry.
void matrix_rotation_float(benchmark::State& s) {
    // Axis-angle formula on the normalized axis, written row by row. For the axis (0, 0, 1) and a
    // quarter turn, c = 0, sn = 1 and t = 1, so e[1] = -1 and e[4] = 1: x turns to y. Elements 3,
    // 7, 11 and 12 to 15 stay as the default constructor left them.
    rotations<cMatrix3>(s, [](float angle, const Triple& a) {
        const cVector3 u = cVector3(a.x, a.y, a.z).normalized();
        const float c = std::cos(angle), sn = std::sin(angle), t = 1 - c;
        cMatrix3 m;
        float* e = m.elements;
        e[0] = u.x * u.x * t + c;
        e[1] = u.x * u.y * t - u.z * sn;
        e[2] = u.x * u.z * t + u.y * sn;
        e[4] = u.x * u.y * t + u.z * sn;
        e[5] = u.y * u.y * t + c;
        e[6] = u.y * u.z * t - u.x * sn;
        e[8] = u.x * u.z * t - u.y * sn;
        e[9] = u.y * u.z * t + u.x * sn;
        e[10] = u.z * u.z * t + c;
        return m;
    });
}

ORBITREL_BENCH(matrix_product, "matrix/product/orbitrel");
ORBITREL_BENCH(matrix_transform, "matrix/transform/orbitrel");
ORBITREL_BENCH(matrix_inverse, "matrix/inverse/orbitrel");
ORBITREL_BENCH(matrix_rotation, "matrix/rotation/orbitrel");
ORBITREL_BENCH(matrix_rotation_float, "matrix/rotation/ours with float sin and cos");

}  // namespace

const std::vector<std::array<float, 16>>& motionElements(unsigned seed) {
    static std::vector<std::array<float, 16>> sets[4];
    std::vector<std::array<float, 16>>& m = sets[seed % 4];
    if (!m.empty()) return m;
    // The translations come from the next seed, so motions 1 and 2 together use triples 1 to 3.
    // Seed 3 would ask for triples(4), which shares slot 0 with seed 0.
    const std::vector<Triple>&a = triples(seed), &t = triples(seed + 1);
    for (size_t i = 0; i < kCount; i++) {
        // x sets both the angle and part of the axis: x = 5 gives 5 / 10 * 3.14159, about a
        // quarter turn.
        cMatrix3 r = rotation(cSpin(a[i].x / 10 * 3.14159f, cVector3(a[i].x, a[i].y, a[i].z)));
        r.translate(cVector3(t[i].x, t[i].y, t[i].z));
        std::array<float, 16> e;
        std::memcpy(e.data(), r.elements, sizeof r.elements);
        m.push_back(e);
    }
    return m;
}
