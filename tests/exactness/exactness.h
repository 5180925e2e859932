// SPDX-License-Identifier: MIT
// Inputs and plain forms shared by the programs that check the library's fast paths against its
// plain formulas.
#ifndef ORBITREL_TESTS_EXACTNESS_H
#define ORBITREL_TESTS_EXACTNESS_H

#include <vectormatrix.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// A float of any magnitude and either sign, NaN and infinities included, and about once in 32
/// draws one of the values where rules change: zeros, infinities, NaN, the float limits, the
/// neighbours of the zero tolerance, one.
inline float anyFloat(std::mt19937_64& rng) {
    static const float specials[] = {0.0f,
                                     -0.0f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     FLT_MAX,
                                     -FLT_MAX,
                                     FLT_MIN,
                                     std::numeric_limits<float>::denorm_min(),
                                     1e-5f,
                                     9.99999e-6f,
                                     1.0f,
                                     -1.0f};
    const uint64_t r = rng();
    if (r % 32 == 0) return specials[(r >> 8) % (sizeof specials / sizeof specials[0])];
    return floatFromBits(uint32_t(r >> 32));
}

/// Whether the n floats at a and b are the same numbers: the same bits, or both NaN. Which NaN a
/// computation gives (its sign, its payload) is left open by the rules: the compiler's order of
/// operands decides it, in the plain formulas as much as in the fast paths, and differs between
/// optimisation levels. Results that are only moved (a transpose, a stored copy) keep a NaN's
/// bits, and are compared with memcmp.
inline bool sameNumbers(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0) return false;
    }
    return true;
}

/// Rodrigues' form of a rotation, with the runtime's sine and cosine and the axis as given.
inline cMatrix3 plainRotation(float angle, const cVector3& axis) {
    cMatrix3 m;
    if (angle == 0) return m;
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    const float t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    float* e = m.elements;
    e[0] = x * x * t + c;
    e[1] = x * y * t - z * s;
    e[2] = x * z * t + y * s;
    e[4] = x * y * t + z * s;
    e[5] = y * y * t + c;
    e[6] = y * z * t - x * s;
    e[8] = x * z * t - y * s;
    e[9] = y * z * t + x * s;
    e[10] = z * z * t + c;
    return m;
}

#endif
