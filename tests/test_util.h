// SPDX-License-Identifier: MIT
#ifndef ORBITREL_TESTS_TEST_UTIL_H
#define ORBITREL_TESTS_TEST_UTIL_H

#include <vectormatrix.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

// Bit-for-bit equality, so that a result off by one ulp, or -0 for +0, fails.
inline ::testing::AssertionResult sameBits(const cVector3& actual, float x, float y, float z) {
    const float want[3] = {x, y, z};
    const float got[3] = {actual.getX(), actual.getY(), actual.getZ()};
    if (std::memcmp(want, got, sizeof want) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2]
                                         << "), want (" << x << ", " << y << ", " << z << ")";
}

// Within k float epsilons at unit scale: for results the rules leave to float rounding of a
// few operations (trigonometry, several products summed), not fixed to the bit.
inline ::testing::AssertionResult closeTo(const cVector3& a, const cVector3& b, float k = 8) {
    const float bound = k * FLT_EPSILON;
    if (std::fabs(a.x - b.x) <= bound && std::fabs(a.y - b.y) <= bound &&
        std::fabs(a.z - b.z) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

inline ::testing::AssertionResult closeTo(const cMatrix3& a, const cMatrix3& b, float k = 8) {
    for (int i = 0; i < 16; i++)
        if (!(std::fabs(a.elements[i] - b.elements[i]) <= k * FLT_EPSILON))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a.elements[i] << " vs " << b.elements[i];
    return ::testing::AssertionSuccess();
}

inline bool sameElements(const cMatrix3& m, const float (&want)[16]) {
    return std::memcmp(m.elements, want, sizeof want) == 0;
}

#endif
