// SPDX-License-Identifier: MIT
// Inputs shared by the programs that check the library's fast paths against its plain formulas.
#ifndef ORBITREL_TESTS_EXACTNESS_H
#define ORBITREL_TESTS_EXACTNESS_H

#include <cfloat>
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

#endif
