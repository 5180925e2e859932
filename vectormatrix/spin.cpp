// SPDX-License-Identifier: MIT
#include "vectormatrix.h"

#include "matrix_stores.h"
#include "rows.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// The axis is normalized as a local and stored once (so in the header's constructor from an
// angle and an axis too): normalized in place, its two 4-byte stores would be read back as one
// 8-byte load that waits for them.
cSpin::cSpin(cVector3 v) noexcept : angle(v.magnitude()), axis(v.normalized()), dimension(3) {}

cSpin::cSpin(float angle) noexcept : angle(angle), axis(0, 0, 1), dimension(2) {}

namespace {

// sin and cos of a float angle as the C runtime's double sin and cos give them once rounded to
// float, in a fraction of their time: the angle reduced by pi/32 in three parts, the sine and
// cosine of the remainder by short polynomials, and the sum formulas with a table of the sines
// of multiples of pi/32; both results are a few double units in the last place from the true
// values. Whenever either lies within 2^14 such units of a point halfway between two floats,
// the two could round apart, and the runtime's own sin and cos decide. Beyond the fast range
// and for tiny angles the runtime decides too.

// pi/32 in three parts: the first two short enough that k times them is exact for the k of the
// fast range (below 2^14), and the rest.
constexpr double kStepHigh = 0x1.921fb544p-4;
constexpr double kStepMiddle = 0x1.0b4611a6p-38;
constexpr double kStepLow = 0x1.3198a2e037073p-73;
constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+3;  // 32 / pi
// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer.
constexpr double kRoundingShift = 0x1.8p52;
constexpr double kFastMagnitudeMin = 0x1p-20, kFastMagnitudeMax = 0x1p10;

// sin(j pi / 32) for j = 0 to 63; the cosine is the entry 16 further on.
// clang-format off
constexpr double kSines[64] = {
    0.0, 0x1.917a6bc29b42cp-4, 0x1.8f8b83c69a60bp-3, 0x1.294062ed59f06p-2,
    0x1.87de2a6aea963p-2, 0x1.e2b5d3806f63bp-2, 0x1.1c73b39ae68c8p-1, 0x1.44cf325091dd6p-1,
    0x1.6a09e667f3bcdp-1, 0x1.8bc806b151741p-1, 0x1.a9b66290ea1a3p-1, 0x1.c38b2f180bdb1p-1,
    0x1.d906bcf328d46p-1, 0x1.e9f4156c62ddap-1, 0x1.f6297cff75cb0p-1, 0x1.fd88da3d12526p-1,
    0x1.0000000000000p+0, 0x1.fd88da3d12526p-1, 0x1.f6297cff75cb0p-1, 0x1.e9f4156c62ddap-1,
    0x1.d906bcf328d46p-1, 0x1.c38b2f180bdb1p-1, 0x1.a9b66290ea1a3p-1, 0x1.8bc806b151741p-1,
    0x1.6a09e667f3bcdp-1, 0x1.44cf325091dd6p-1, 0x1.1c73b39ae68c8p-1, 0x1.e2b5d3806f63bp-2,
    0x1.87de2a6aea963p-2, 0x1.294062ed59f06p-2, 0x1.8f8b83c69a60bp-3, 0x1.917a6bc29b42cp-4,
    0.0, -0x1.917a6bc29b42cp-4, -0x1.8f8b83c69a60bp-3, -0x1.294062ed59f06p-2,
    -0x1.87de2a6aea963p-2, -0x1.e2b5d3806f63bp-2, -0x1.1c73b39ae68c8p-1, -0x1.44cf325091dd6p-1,
    -0x1.6a09e667f3bcdp-1, -0x1.8bc806b151741p-1, -0x1.a9b66290ea1a3p-1, -0x1.c38b2f180bdb1p-1,
    -0x1.d906bcf328d46p-1, -0x1.e9f4156c62ddap-1, -0x1.f6297cff75cb0p-1, -0x1.fd88da3d12526p-1,
    -0x1.0000000000000p+0, -0x1.fd88da3d12526p-1, -0x1.f6297cff75cb0p-1, -0x1.e9f4156c62ddap-1,
    -0x1.d906bcf328d46p-1, -0x1.c38b2f180bdb1p-1, -0x1.a9b66290ea1a3p-1, -0x1.8bc806b151741p-1,
    -0x1.6a09e667f3bcdp-1, -0x1.44cf325091dd6p-1, -0x1.1c73b39ae68c8p-1, -0x1.e2b5d3806f63bp-2,
    -0x1.87de2a6aea963p-2, -0x1.294062ed59f06p-2, -0x1.8f8b83c69a60bp-3, -0x1.917a6bc29b42cp-4,
};
// clang-format on

// Whether the float nearest d may be a different one for a d a few thousand units away: d is
// within 2^14 units of a halfway point. Only for d of the normal floats' range, which the sines
// and cosines of the fast range never leave: a float angle from 2^-20 to 2^10 is further than
// 2^-60 from every multiple of pi/2.
VECTORMATRIX_ROWS bool nearFloatMidpoint(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The 29 bits a double carries beyond a float; halfway is 2^28.
    const uint64_t below = bits & ((uint64_t(1) << 29) - 1);
    return below - ((uint64_t(1) << 28) - (uint64_t(1) << 14)) < (uint64_t(1) << 15);
}

// a b + c, fused into one rounding where the form is compiled for a CPU that has fused
// multiply-add: only in the fast sine and cosine, whose results the midpoint test guards, so
// that either rounding gives the runtime's floats.
template <bool fused>
VECTORMATRIX_ROWS double mulAdd(double a, double b, double c) {
    return fused ? __builtin_fma(a, b, c) : a * b + c;
}

// The fast sine and cosine of x; false where the runtime's must be taken. Inline in each form
// that builds rows, so that its results stay in registers.
template <bool fused = false>
VECTORMATRIX_ROWS bool fastSinCos(double x, double& sine, double& cosine) {
    if (!(std::fabs(x) >= kFastMagnitudeMin && std::fabs(x) <= kFastMagnitudeMax)) return false;
    const double k = mulAdd<fused>(x, kStepsPerRadian, kRoundingShift) - kRoundingShift;
    // |r| <= pi/64: the Taylor terms left out are below 2^-57 of the sine and the cosine.
    const double r = mulAdd<fused>(-k, kStepLow,
                                   mulAdd<fused>(-k, kStepMiddle, mulAdd<fused>(-k, kStepHigh, x)));
    const double z = r * r;
    const unsigned j = static_cast<unsigned>(static_cast<int64_t>(k)) & 63;
    // The polynomials in pieces side by side rather than in one chain: the same terms, a
    // shorter wait.
    const double z2 = z * z;
    const double sr = mulAdd<fused>(
        r * z, mulAdd<fused>(z2, -1.0 / 5040, mulAdd<fused>(z, 1.0 / 120, -1.0 / 6)), r);
    const double cr = mulAdd<fused>(z2 * z, mulAdd<fused>(z, 1.0 / 40320, -1.0 / 720),
                                    mulAdd<fused>(z, mulAdd<fused>(z, 1.0 / 24, -0.5), 1));
    const double sj = kSines[j], cj = kSines[(j + 16) & 63];
    sine = mulAdd<fused>(sj, cr, cj * sr);
    cosine = mulAdd<fused>(cj, cr, -(sj * sr));
    return !nearFloatMidpoint(sine) && !nearFloatMidpoint(cosine);
}

// Rodrigues' form, element by element, as the plain formula is written.
VECTORMATRIX_ROWS vectormatrix_stores::Rows plainRodrigues(float c, float s, const cVector3& a) {
    using vectormatrix_rows::row;
    const float t = 1 - c, x = a.x, y = a.y, z = a.z;
    return {{row(x * x * t + c, x * y * t - z * s, x * z * t + y * s, 0),
             row(x * y * t + z * s, y * y * t + c, y * z * t - x * s, 0),
             row(x * z * t - y * s, y * z * t + x * s, z * z * t + c, 0), row(0, 0, 0, 1)}};
}

// Rodrigues' form, the axis as stored; the identity for an angle of exactly 0.
template <bool fused = false>
VECTORMATRIX_ROWS vectormatrix_stores::Rows rotationRows(const cSpin& spin) {
    using vectormatrix_rows::Row;
    using vectormatrix_rows::row;
    if (spin.getAngle() == 0)
        return {{row(1, 0, 0, 0), row(0, 1, 0, 0), row(0, 0, 1, 0), row(0, 0, 0, 1)}};
    const double angle = spin.getAngle();
    double sine, cosine;
    if (!fastSinCos<fused>(angle, sine, cosine)) {
        sine = std::sin(angle);
        cosine = std::cos(angle);
    }
    const float c = static_cast<float>(cosine);
    const float s = static_cast<float>(sine);
    const cVector3 a = spin.getAxis();
#if defined(__GNUC__)
    // Each row in one register: lane k of row r is (axis r times axis k) times t plus its term
    // in c or s, with the float operations of the formula in each lane: y x equals x y, and
    // adding a negated term equals subtracting it, but for the sign of a NaN it passes on.
    // So only spins that make no NaN take this form: an angle and axis components below 2^60
    // in magnitude (tested at once on their bits' union, which is at least the largest of
    // them), whose sine and cosine lie in [-1, 1] and whose products with each other and t
    // (at most 2) stay below 2^122. Lane 3 is cleared.
    const float angleAndAxis[4] = {spin.getAngle(), a.x, a.y, a.z};
    std::uint32_t bits[4];
    std::memcpy(bits, angleAndAxis, sizeof bits);
    if (((bits[0] | bits[1] | bits[2] | bits[3]) & 0x7fffffffu) >= 0x5d800000u)  // 2^60
        return plainRodrigues(c, s, a);
    typedef int Lanes __attribute__((vector_size(16)));
    const float t = 1 - c;
    const Row v = row(a.x, a.y, a.z, a.z), sv = v * s;  // lane 3 only ever cleared
    const Row p0 = (__builtin_shufflevector(v, v, 0, 0, 0, 0) * v) * t;
    const Row p1 = (__builtin_shufflevector(v, v, 1, 1, 1, 1) * v) * t;
    const Row p2 = (__builtin_shufflevector(v, v, 2, 2, 2, 2) * v) * t;
    // The terms (c, -z s, y s), (z s, c, -x s) and (-y s, x s, c), picked from (c, x s, y s,
    // z s) and negated by their sign bits.
    Row w = __builtin_shufflevector(sv, sv, 0, 0, 1, 2);
    w[0] = c;
    const Lanes firstThree = {-1, -1, -1, 0}, minus = {int(0x80000000u), 0, 0, 0};
    const Lanes a0 = Lanes(__builtin_shufflevector(w, w, 0, 3, 2, 0)) ^
                     __builtin_shufflevector(minus, minus, 1, 0, 1, 1);
    const Lanes a1 = Lanes(__builtin_shufflevector(w, w, 3, 0, 1, 0)) ^
                     __builtin_shufflevector(minus, minus, 1, 1, 0, 1);
    const Lanes a2 = Lanes(__builtin_shufflevector(w, w, 2, 1, 0, 0)) ^ minus;
    const Row r0 = Row(Lanes(p0 + Row(a0)) & firstThree),
              r1 = Row(Lanes(p1 + Row(a1)) & firstThree),
              r2 = Row(Lanes(p2 + Row(a2)) & firstThree);
    return {{r0, r1, r2, row(0, 0, 0, 1)}};
#else
    return plainRodrigues(c, s, a);
#endif
}

}  // namespace

cMatrix3 rotation(const cSpin& spin) noexcept {
    return vectormatrix_stores::inRows(rotationRows(spin));
}

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
// Every CPU with AVX-512 has fused multiply-add.
__attribute__((target("avx512f,fma"))) cMatrix3 vectormatrix_stores::wholeRotation(
    const cSpin& spin) noexcept {
    return whole(rotationRows<true>(spin));
}

__attribute__((target("avx"))) cMatrix3 vectormatrix_stores::halvesRotation(
    const cSpin& spin) noexcept {
    return halves(rotationRows(spin));
}
#endif

namespace {

// The spin that turns from's direction into to's; one of angle 0 where either is zero or their
// angle comes out as 0.
cSpin spinBetween(const cVector3& from, const cVector3& to) {
    const float angle = angleBetween(from, to);
    if (angle == 0) return cSpin(0.0f);  // the identity
    cVector3 axis = cross(from, to);
    if (double(axis.magnitude()) < cVector3::TINY) {
        // Short operands can have a cross product below TINY; their directions still tell the
        // axis, unless they are parallel or opposite.
        const cVector3 f = from.normalized(), t = to.normalized();
        axis = cross(f, t);
        if (double(axis.magnitude()) < cVector3::TINY && f % t < 0) {
            // Opposite: a half-turn about any axis perpendicular to from turns it onto to. The
            // part of x perpendicular to from is x itself wherever from is perpendicular to x.
            axis = cVector3::XAXIS - (cVector3::XAXIS % f) * f;
            if (double(axis.magnitude()) < cVector3::TINY)
                axis = cVector3::YAXIS - (cVector3::YAXIS % f) * f;
        }
    }
    return cSpin(angle, axis);
}

}  // namespace

cMatrix3 rotationBetween(const cVector3& from, const cVector3& to) noexcept {
    return vectormatrix_stores::inRows(rotationRows(spinBetween(from, to)));
}

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
__attribute__((target("avx512f,fma"))) cMatrix3 vectormatrix_stores::wholeRotationBetween(
    const cVector3& from, const cVector3& to) noexcept {
    return whole(rotationRows<true>(spinBetween(from, to)));
}

__attribute__((target("avx"))) cMatrix3 vectormatrix_stores::halvesRotationBetween(
    const cVector3& from, const cVector3& to) noexcept {
    return halves(rotationRows(spinBetween(from, to)));
}
#endif

cVector3 cVector3::turn(const cSpin& spin) noexcept {
    if (spin.getAngle() == 0) return *this;
    transform(rotation(spin));
    return *this;
}

cVector3 cVector3::turn(float angle) noexcept {
    return turn(cSpin(angle));
}
