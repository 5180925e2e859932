// SPDX-License-Identifier: MIT
// Checks the header's dot and cross products, normalization and a matrix applied to a point,
// whichever form this compiler gets, bit for bit against the plain formulas (vector_plain.cpp), on
// random vectors of every magnitude with the specials, pairs of neighbours (whose cross product
// cancels), exponent spreads that make the double sums round, small integers scaled by powers of
// two (whose sums fall on rounding midpoints), and lengths next to the zero tolerance and to
// float's largest. They run in loops of the kind vectorizers widen, with the results widened again
// to double, as callers do. NaNs must come out where the plain formulas give one; which NaN is not
// compared.
//
//     orbitrel_vector_exactness [--pairs N]
//
// By default ten million pairs.
#include "exactness.h"

#include <vectormatrix.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

float plainDot(const cVector3& a, const cVector3& b);
cVector3 plainCross(const cVector3& a, const cVector3& b);
float plainNormalize(cVector3& v);
cVector3 plainTransform(const cMatrix3& m, const cVector3& v);

namespace {

bool same(float p, float q) {
    if (std::isnan(p) || std::isnan(q)) return std::isnan(p) && std::isnan(q);
    return std::memcmp(&p, &q, sizeof p) == 0;
}

bool sameWidened(double got, float plain) {
    return std::isnan(plain) ? std::isnan(got) : got == double(plain) * 3.0 + 1.0;
}

// One of the floats next to v.
float neighbour(std::mt19937_64& rng, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    u += uint32_t(rng() % 5) - 2;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void pair(std::mt19937_64& rng, cVector3& a, cVector3& b) {
    float r[6];
    for (float& f : r) f = anyFloat(rng);
    switch (rng() % 6) {
        case 1:  // b next to a
            for (int i = 0; i < 3; i++) r[3 + i] = neighbour(rng, r[i]);
            break;
        case 2:  // exponents up to 2^16 apart: the double sums round, differently in each order
            for (float& f : r) {
                const float m = 1.0f + float(rng() % 0x800000) / 0x800000;
                f = std::ldexp(rng() % 2 ? m : -m, int(rng() % 33) - 16);
            }
            break;
        case 3:  // small integers times powers of two: sums on midpoints
            for (float& f : r)
                f = std::ldexp(float(int(rng() % 4097) - 2048), int(rng() % 48) - 24);
            break;
        case 4:  // x's product on a float midpoint, y's and z's near the double's last place
            r[0] = r[3] = 1.0f + 1.0f / 4096;  // the product is 1 + 2^-11 + 2^-24
            for (int i : {1, 2, 4, 5}) {
                const float m = 1.0f + float(rng() % 0x800000) / 0x800000;
                r[i] = std::ldexp(rng() % 2 ? m : -m, -26 - int(rng() % 3));
            }
            break;
        case 5: {  // a's length next to TINY, or next to where a float length overflows
            const uint64_t k = rng() % 3;
            float edge = k == 0 ? floatFromBits(0x3727c5adu) : FLT_MAX;  // least not below TINY
            if (k == 2) edge = std::sqrt(FLT_MAX / 2);
            const float f = neighbour(rng, edge);
            r[0] = rng() % 2 ? f : -f;
            r[1] = k == 2 ? neighbour(rng, edge) : float(rng() % 3) * f / 1024;
            r[2] = k == 2 ? 0 : float(rng() % 3) * f / 4096;
            break;
        }
    }
    a = cVector3(r[0], r[1], r[2]);
    b = cVector3(r[3], r[4], r[5]);
}

// Rows 0 to 2 from two pairs of the kinds above, row 3 of any floats (no point reads it).
cMatrix3 matrix(std::mt19937_64& rng) {
    cVector3 v[4];
    for (int k = 0; k < 2; k++) pair(rng, v[2 * k], v[2 * k + 1]);
    cMatrix3 m;
    for (int k = 0; k < 4; k++) {
        m.elements[3 * k] = v[k].x;
        m.elements[3 * k + 1] = v[k].y;
        m.elements[3 * k + 2] = v[k].z;
    }
    for (int k = 12; k < 16; k++) m.elements[k] = anyFloat(rng);
    return m;
}

// The cross products widened again, in a loop of its own: at -O2, GCC leaves a loop with an
// int index to its basic-block vectorizer, which pairs the x and y roundings. Kept out of line
// and unanalysed so that the loop is compiled as a caller's would be.
#if defined(__clang__)
#define ORBITREL_OWN_LOOP __attribute__((noinline))
#else
#define ORBITREL_OWN_LOOP __attribute__((noipa))
#endif
ORBITREL_OWN_LOOP void crossWidened(const cVector3* a, const cVector3* b, double* out, int n) {
    for (int i = 0; i < n; i++) {
        const cVector3 c = cross(a[i], b[i]);
        out[3 * i] = double(c.x) * 3.0 + 1.0;
        out[3 * i + 1] = double(c.y) * 3.0 + 1.0;
        out[3 * i + 2] = double(c.z) * 3.0 + 1.0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long long pairs = 10000000;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc) {
            pairs = std::atoll(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--pairs N]\n", argv[0]);
            return 2;
        }
    }
    std::mt19937_64 rng(7);
    const size_t block = 4096;
    std::vector<cVector3> as(block), bs(block), crosses(block), units(block), moved(block),
        transformed(block);
    std::vector<cMatrix3> ms(block);
    std::vector<float> lengths(block);
    std::vector<float> dots(block);
    std::vector<double> dotsWidened(block), crossesWidened(3 * block);
    long long differ = 0;
    for (long long done = 0; done < pairs; done += block) {
        for (size_t i = 0; i < block; i++) pair(rng, as[i], bs[i]);
        for (size_t i = 0; i < block; i++) ms[i] = matrix(rng);
        for (size_t i = 0; i < block; i++) moved[i] = ms[i] * as[i];
        for (size_t i = 0; i < block; i++) {
            transformed[i] = bs[i];
            transformed[i].transform(ms[i]);
        }
        for (size_t i = 0; i < block; i++) dots[i] = as[i] % bs[i];
        for (size_t i = 0; i < block; i++) dotsWidened[i] = double(as[i] % bs[i]) * 3.0 + 1.0;
        for (size_t i = 0; i < block; i++) crosses[i] = cross(as[i], bs[i]);
        for (size_t i = 0; i < block; i++) {
            units[i] = as[i];
            lengths[i] = units[i].normalizeGetMagnitude();
        }
        crossWidened(as.data(), bs.data(), crossesWidened.data(), int(block));
        for (size_t i = 0; i < block; i++) {
            const float d = plainDot(as[i], bs[i]);
            const cVector3 c = plainCross(as[i], bs[i]);
            cVector3 u = as[i];
            const float m = plainNormalize(u);
            const cVector3 t = plainTransform(ms[i], as[i]), tb = plainTransform(ms[i], bs[i]);
            const bool ok =
                same(lengths[i], m) && same(units[i].x, u.x) && same(units[i].y, u.y) &&
                same(units[i].z, u.z) && same(dots[i], d) && sameWidened(dotsWidened[i], d) &&
                same(crosses[i].x, c.x) && same(crosses[i].y, c.y) && same(crosses[i].z, c.z) &&
                sameWidened(crossesWidened[3 * i], c.x) &&
                sameWidened(crossesWidened[3 * i + 1], c.y) &&
                sameWidened(crossesWidened[3 * i + 2], c.z) && same(moved[i].x, t.x) &&
                same(moved[i].y, t.y) && same(moved[i].z, t.z) && same(transformed[i].x, tb.x) &&
                same(transformed[i].y, tb.y) && same(transformed[i].z, tb.z);
            if (!ok && differ++ < 5)
                std::printf("differs: (%a, %a, %a) and (%a, %a, %a)\n", as[i].x, as[i].y, as[i].z,
                            bs[i].x, bs[i].y, bs[i].z);
        }
    }
    std::printf("dot, cross, normalization and points moved: %lld pairs, %lld differ\n", pairs,
                differ);
    return differ == 0 ? 0 : 1;
}
