// SPDX-License-Identifier: MIT
#include "vectormatrix.h"

#include "check.h"

#include <randomizer.h>

#include <cstdio>
#include <cstdlib>

const cVector3 cVector3::ZERO(0, 0, 0);
const cVector3 cVector3::XAXIS(1, 0, 0);
const cVector3 cVector3::YAXIS(0, 1, 0);
const cVector3 cVector3::ZAXIS(0, 0, 1);

void vectormatrixAssertFailed(const char* condition, int line) {
    std::fprintf(stderr, "vectormatrix:%d: Assertion `%s' failed.\n", line, condition);
    std::abort();
}

// The header's formulas, compiled here with the library's flags.
float vectormatrix_detail::length(float x, float y, float z) noexcept {
    return cVector3(x, y, z).magnitude();
}

float vectormatrix_detail::dotProduct(const cVector3& a, const cVector3& b) noexcept {
    return a % b;
}

cVector3 vectormatrix_detail::crossProduct(const cVector3& a, const cVector3& b) noexcept {
    return ::cross(a, b);
}

float cVector3::distance(const cVector3& v) const noexcept {
    return ::distance(*this, v);
}

float distance(const cVector3& a, const cVector3& b) noexcept {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz));
}

static double doubleLength(const cVector3& v) {
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

cVector3 cVector3::dividedByDoubleLength(cVector3 v) noexcept {
    // Infinite components stay infinite in double, and divide to NaN as they would by m.
    const double d = doubleLength(v);
    return cVector3(static_cast<float>(v.x / d), static_cast<float>(v.y / d),
                    static_cast<float>(v.z / d));
}

float angleBetween(const cVector3& a, const cVector3& b) noexcept {
    const float ma = a.magnitude(), mb = b.magnitude();
    if (ma == 0 || mb == 0) return 0;
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    // A float length that overflowed would turn the cosine of parallel vectors into 0.
    const double lengths =
        std::isinf(ma) || std::isinf(mb) ? doubleLength(a) * doubleLength(b) : double(ma) * mb;
    float c = static_cast<float>(dot / lengths);
    // Float lengths can push the cosine just past 1; acos must not see it.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return static_cast<float>(std::acos(double(c)));
}

float cVector3::planarAngle() const noexcept {
    const double twoPi = 6.28318530717958;
    float a = static_cast<float>(std::atan2(double(y), double(x)));
    if (a < 0) a = static_cast<float>(a + twoPi);
    // A tiny negative angle plus 2 pi rounds to 2 pi in float, which is the same direction as 0.
    if (a == static_cast<float>(twoPi)) a = 0;
    return a;
}

cVector3 randomDirection() {
    float x, y, z;
    cRandomizer::sharedRandomizer()->randomUnitVector(x, y, z);
    return cVector3(x, y, z);
}

const std::uint32_t vectormatrix_detail::allFloatBits = 0xffffffffu;
