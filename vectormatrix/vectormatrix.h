// SPDX-License-Identifier: MIT
// Small 3-D value types: cVector3 (points and directions), cMatrix3 (4-by-4 affine transforms),
// cSpin (a rotation as an angle about an axis) and cLine (a line, or the plane through its
// origin normal to its direction), with their operators and text stream input and output.
//
// Conventions
// - Vectors are columns; angles are in radians; rotations follow the right-hand rule.
// - Components are single-precision floats. Each result is converted to float once, at the end
//   of its own formula; sums of products (dot, cross, squared lengths) are formed in double, where
//   the product of two floats is exact; sqrt, fabs and the trigonometric functions run in double.
// - cVector3::TINY (1e-5, a double) is the zero tolerance: a magnitude, divisor or component that
//   is not at least TINY counts as zero. The float nearest 1e-5 is just below it and so counts as
//   zero too.
// - cMatrix3 stores its 16 elements row by row (element 4r + c is row r, column c) and acts on
//   column vectors: columns 0 to 2 are the images of the axes, column 3 is the translation, and
//   row 3 is (0, 0, 0, 1) in every matrix the library builds. Its element formulas run in float,
//   in the order written; sines and cosines are taken in double.
// - A cLine is a line through origin along direction, and equally the plane through origin with
//   direction as its normal: signedDistance is positive on the side direction points into.
//   direction is expected to be of unit length; nothing normalizes it.
// - Where a result is NaN, its sign and payload are not fixed: which operand's NaN passes on is
//   the compiler's choice of order, and differs between builds. Every other result has the same
//   bits in every build; a value that is only copied or moved keeps a NaN's bits too.
// - Nothing throws or returns an error code: degenerate input gets a fixed fallback, named on
//   each declaration. Two states are assertions that stop the program in every build: a
//   column index outside 0 to 3, and an orthonormalization that fails.
//
// The same bits in every build
// - This header is compiled with its users' flags, not the library's, so what it keeps inline
//   must give the library's bits under any of them. Its double formulas are immune to fused
//   multiply-add by construction: every product in them is of two floats, exact in double, so
//   fusing it into a sum rounds exactly as the separate sum does.
// - Two things still reach inline code and are fenced off value by value, with an empty asm
//   statement that the optimizer cannot see through and that emits no instruction: each float
//   product, which a fused multiply-add could merge into the sum after it (only on targets that
//   have one: elsewhere the fence is left out and the code vectorizes freely), and, under GCC,
//   each double result rounded to float (GCC 12's vectorizer can fold that rounding together
//   with a caller's widening back to double, and drop it). A fence keeps its value out of
//   vector registers, which is what it costs. The dot and cross products, which callers run
//   over arrays, guard their roundings instead by passing the float's bits through a mask of
//   all ones that the library defines: no caller's optimizer knows its value, so none can fold
//   the rounding away, and the masked rounding vectorizes.
// - x87 maths (32-bit x86 without SSE2 maths) holds float and double results in 80 bits until
//   it stores them. For such a caller every float result here is stored as it is made (a fence
//   that keeps it in memory), so is every float parameter on entry (the caller's own expression
//   may reach it unrounded), and the sums of products in double, which 80 bits would round
//   differently, are formed out of line, where the library's own code uses SSE2.
// - Under x87 maths the operands of a float sum or difference are stored too: a vector built from
//   a caller's expression (cVector3(a + s, ..) + b) holds them in 80 bits. Where the target has
//   fused multiply-add, a caller's own product handed straight to a sum (cVector3(a * s, ..) + b)
//   may be fused with it under the caller's contraction flags, as in the caller's own code:
//   fencing every operand would keep all sums out of the vectorizer's reach.
// - A caller that defines ORBITREL_VECTORMATRIX_PORTABLE before including this header gets, on
//   x86 too, the plain forms that other targets get, with their fences: the checks build it so.
// - The matrix product, the rigid inverse and the lines' projections are compiled out of line
//   with the library's own flags: there they run no slower than inline, where a caller's
//   vectorizer splits them badly.
#ifndef ORBITREL_VECTORMATRIX_H
#define ORBITREL_VECTORMATRIX_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
// std::hash alone, for the specializations at the end: the rest of <functional> is two thirds of
// what a translation unit would otherwise read for this header.
#if defined(__GLIBCXX__) && defined(__has_include)
#if __has_include(<bits/functional_hash.h>)
#include <bits/functional_hash.h>
#define ORBITREL_VECTORMATRIX_HASH_ALONE 1
#endif
#elif defined(_LIBCPP_VERSION) && defined(__has_include)
#if __has_include(<__functional/hash.h>)
#include <__functional/hash.h>
#define ORBITREL_VECTORMATRIX_HASH_ALONE 1
#endif
#endif
#ifndef ORBITREL_VECTORMATRIX_HASH_ALONE
#include <functional>
#endif
#undef ORBITREL_VECTORMATRIX_HASH_ALONE

#if defined(__i386__) && !defined(__SSE2_MATH__)
#define ORBITREL_VECTORMATRIX_X87 1
#endif
// GCC on x86 with SSE2 maths: conversions between float and double, one per cycle, bound the
// vector formulas, and packed ones halve their count. Clang schedules the plain forms better.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__SSE2_MATH__)) && \
    !defined(ORBITREL_VECTORMATRIX_PORTABLE)
#define ORBITREL_VECTORMATRIX_PACKED 1
#include <emmintrin.h>
#endif
// x86 with SSE maths, under GCC and clang: a matrix's rows load 16 bytes at a time, and
// normalization divides once, packed.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__SSE2_MATH__)) && \
    !defined(ORBITREL_VECTORMATRIX_PORTABLE)
#define ORBITREL_VECTORMATRIX_SSE 1
#include <xmmintrin.h>
#endif

// A caller built for AVX-512 copies a returned matrix 64 bytes at a time, one built for AVX or
// AVX2 (clang's) 32 bytes at a time, and such a load waits for narrower stores to leave the store
// buffer: their calls go to entry points of the library that store each matrix result in stores
// as wide as those copies, one of 64 bytes or two of 32, and return the same bits. Each entry
// point is a name of its own, defined once in the library, whose own sources see the plain names
// whatever their flags (ORBITREL_VECTORMATRIX_LIBRARY): so no build, -march or link-time
// optimisation among its flags, holds two bodies for one name.
#if defined(ORBITREL_VECTORMATRIX_LIBRARY)
#define ORBITREL_VECTORMATRIX_WIDE(label)
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__) && \
    defined(__AVX512F__) && defined(ORBITREL_VECTORMATRIX_SSE)
#define ORBITREL_VECTORMATRIX_WIDE(label) __asm__("orbitrel_vectormatrix_whole_" #label)
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__) && \
    defined(__AVX__) && defined(ORBITREL_VECTORMATRIX_SSE)
#define ORBITREL_VECTORMATRIX_WIDE(label) __asm__("orbitrel_vectormatrix_halves_" #label)
#else
#define ORBITREL_VECTORMATRIX_WIDE(label)
#endif

/// \file
/// The value types cVector3, cMatrix3, cSpin and cLine, their operators, builders and text
/// stream input and output; comparison and hashing at the end. The conventions are on the
/// main page.

/// Marks what the shared library exports; everything else in it is hidden.
#if defined(__GNUC__)
#define VECTORMATRIX_API __attribute__((visibility("default")))
#else
#define VECTORMATRIX_API
#endif

/// Marks an inline function that was once out of line: the shared library still emits and
/// exports it, so that binaries linked against it then keep finding it.
#if defined(__GNUC__) && defined(vectormatrix_EXPORTS)
#define VECTORMATRIX_KEPT __attribute__((visibility("default"), used))
#else
#define VECTORMATRIX_KEPT
#endif

namespace vectormatrix_detail {

/// v itself, computed and held as a float at this point of the program.
inline float fence(float v) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__SSE2_MATH__))
    __asm__("" : "+x"(v));
#elif defined(__GNUC__) && defined(__aarch64__)
    __asm__("" : "+w"(v));
#elif defined(__GNUC__)
    __asm__("" : "+m"(v));
#else
    volatile float stored = v;
    v = stored;
#endif
    return v;
}

/// The double d rounded to float once, as the rules ask, whatever the caller does next.
inline float rounded(double d) {
#if (defined(__GNUC__) && !defined(__clang__)) || defined(ORBITREL_VECTORMATRIX_X87)
    return fence(static_cast<float>(d));
#else
    return static_cast<float>(d);
#endif
}

/// The float product a b, rounded on its own: never fused into a following sum.
inline float product(float a, float b) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__FMA__) && !defined(__FMA4__) && \
    !defined(ORBITREL_VECTORMATRIX_X87)
    return a * b;  // no fused multiply-add on this target
#else
    return fence(a * b);
#endif
}

/// v, held as a float: stored where x87 maths would keep extra bits, unchanged elsewhere.
inline float held(float v) {
#ifdef ORBITREL_VECTORMATRIX_X87
    return fence(v);
#else
    return v;
#endif
}

/// All 32 bits set; defined in the library, so that no caller's optimizer knows its value.
VECTORMATRIX_API extern const std::uint32_t allFloatBits;

/// The double d rounded to float once, as rounded() gives it, in a form a caller's vectorizer
/// takes: the float's bits pass through a mask whose value no optimizer sees, so that the
/// rounding can never be folded with a following widening back to double.
inline float roundedInLoops(double d) {
#if defined(__GNUC__) && !defined(__clang__) && !defined(ORBITREL_VECTORMATRIX_X87)
    float f = static_cast<float>(d);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits &= allFloatBits;
    std::memcpy(&f, &bits, sizeof f);
    return f;
#else
    return rounded(d);
#endif
}

#ifdef ORBITREL_VECTORMATRIX_PACKED
/// p[0] and p[1] widened to double by one conversion, in lanes 0 and 1.
inline __m128d widenedPair(const float* p) {
    double both;
    std::memcpy(&both, p, sizeof both);
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_set_sd(both)));
}

/// a and b widened to double by one conversion, in lanes 0 and 1.
inline __m128d widenedPair(float a, float b) {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)));
}

/// Lane 0 rounded to float by the conversion instruction itself, which no optimizer merges
/// with a caller's widening.
inline float roundedLow(__m128d d) {
    return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), d));
}
#endif

/// The length of (x, y, z), out of line: for x87 callers.
VECTORMATRIX_API float length(float x, float y, float z) noexcept;

}  // namespace vectormatrix_detail

class cMatrix3;
class cSpin;

/// A point or a direction in 3-D: the single-precision components x, y and z, in this order.
class VECTORMATRIX_API cVector3 {
  public:
    /// The zero tolerance, a double: a magnitude, divisor or component below it counts as zero.
    static constexpr double TINY = 1e-5;
    /// The bound orthonormalize demands of its columns' dot product; larger than TINY.
    static constexpr float PRACTICALLY_ZERO = 0.001f;
    static const cVector3 ZERO;   ///< (0, 0, 0)
    static const cVector3 XAXIS;  ///< (1, 0, 0)
    static const cVector3 YAXIS;  ///< (0, 1, 0)
    static const cVector3 ZAXIS;  ///< (0, 0, 1)

    float x;  ///< The x component.
    float y;  ///< The y component.
    float z;  ///< The z component.

    /// The zero vector.
    constexpr cVector3() noexcept : x(0), y(0), z(0) {}
    /// The vector (x, y, z), stored unchanged.
    constexpr cVector3(float x, float y, float z) noexcept : x(x), y(y), z(z) {}
    /// A copy of the vector, component by component.
    cVector3(const cVector3&) = default;

    /// Copies v and returns a copy of the new value (not a reference to the receiver).
    constexpr cVector3 operator=(const cVector3& v) noexcept {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }

    /// The x component.
    constexpr float getX() const noexcept { return x; }
    /// The y component.
    constexpr float getY() const noexcept { return y; }
    /// The z component.
    constexpr float getZ() const noexcept { return z; }

    /// Emits the vector as one glVertex3d; only between the caller's glBegin and glEnd.
    void glVertex() const noexcept;

    /// Length, summed in double.
    float magnitude() const noexcept {
#ifdef ORBITREL_VECTORMATRIX_X87
        return vectormatrix_detail::length(x, y, z);
#else
        return vectormatrix_detail::rounded(
            std::sqrt(double(x) * x + double(y) * y + double(z) * z));
#endif
    }

    /// Normalizes in place and returns a copy; shorter than TINY becomes (1, 0, 0).
    cVector3 normalize() noexcept {
        normalizeGetMagnitude();
        return *this;
    }

    /// Normalizes in place; returns the length before, or 0 when it became (1, 0, 0). A finite
    /// vector longer than the largest float (whose length is infinite as a float) is divided by
    /// its double length instead, so it still comes out of unit length.
    float normalizeGetMagnitude() noexcept {
        const float m = magnitude();
#ifdef ORBITREL_VECTORMATRIX_SSE
        // m at least TINY and finite, as one test of its bits: a NaN, whatever its sign, and
        // a negative zero fall outside the range. 0x3727c5ad is the least float not below TINY.
        std::uint32_t bits;
        std::memcpy(&bits, &m, sizeof bits);
        if (bits - 0x3727c5adu < 0x7f800000u - 0x3727c5adu) {
            // The three quotients as one packed division; the fourth lane divides 0.
            const __m128 q = _mm_div_ps(_mm_setr_ps(x, y, z, 0), _mm_set1_ps(m));
            x = _mm_cvtss_f32(q);
            y = _mm_cvtss_f32(_mm_shuffle_ps(q, q, 1));
            z = _mm_cvtss_f32(_mm_movehl_ps(q, q));
            return m;
        }
        if (bits != 0x7f800000u) {
            x = 1;
            y = 0;
            z = 0;
            return 0;
        }
        *this = dividedByDoubleLength(*this);
        return m;
#else
        if (double(m) >= TINY) {
            if (std::isinf(m)) {
                *this = dividedByDoubleLength(*this);
                return m;
            }
            using vectormatrix_detail::held;
            x = held(x / m);
            y = held(y / m);
            z = held(z / m);
            return m;
        }
        x = 1;
        y = 0;
        z = 0;
        return 0;
#endif
    }

    /// A unit copy of the receiver, (1, 0, 0) when it is shorter than TINY; the receiver stays.
    cVector3 normalized() const noexcept {
        cVector3 v(*this);
        return v.normalize();
    }

    /// Subtracts v in place and returns a copy of the new value.
    cVector3 operator-=(const cVector3& v) noexcept {
        using vectormatrix_detail::held;
        x = held(held(x) - held(v.x));
        y = held(held(y) - held(v.y));
        z = held(held(z) - held(v.z));
        return *this;
    }

    /// Divides in place and returns a copy; a divisor with |s| below TINY leaves it unchanged.
    cVector3 operator/=(float s) noexcept {
        using vectormatrix_detail::held;
        s = held(s);  // a float, not the caller's wider expression
        if (std::fabs(double(s)) >= TINY) {
            x = held(x / s);
            y = held(y / s);
            z = held(z / s);
        }
        return *this;
    }

    /// Distance between the points.
    float distance(const cVector3& v) const noexcept;

    /// Angle of the projection on the xy-plane from +x, counterclockwise seen from +z, in
    /// [0, 2 pi); 0 on the z axis.
    float planarAngle() const noexcept;

    /// (-y, x, 0): the projection on the xy-plane turned a quarter about +z, not normalized;
    /// (1, 0, 0) on the z axis.
    constexpr cVector3 planarPerpendicular() const noexcept {
        if (x != 0 || y != 0) return cVector3(-y, x, 0);
        return cVector3(1, 0, 0);
    }

    /// Sets components below TINY in magnitude to 0; returns a copy of the new value.
    cVector3 zeroTinyComponents() noexcept {
        if (!(std::fabs(double(x)) >= TINY)) x = 0;
        if (!(std::fabs(double(y)) >= TINY)) y = 0;
        if (!(std::fabs(double(z)) >= TINY)) z = 0;
        return *this;
    }

    /// Rescales to length |s|, reversed for negative s; a vector below TINY becomes (s, 0, 0).
    void setMagnitude(float s) noexcept {
        s = vectormatrix_detail::held(s);
        normalize();
        x = vectormatrix_detail::product(s, x);
        y = vectormatrix_detail::product(s, y);
        z = vectormatrix_detail::product(s, z);
    }

    /// Becomes m times itself, as a point (the translation applies); returns the receiver.
    cVector3& transform(const cMatrix3& m) noexcept;

    /// Turns about the spin's axis by its angle and returns a copy; an angle of exactly 0 leaves
    /// it bit for bit as it was.
    cVector3 turn(const cSpin& spin) noexcept;
    /// Turns about +z by the angle; returns a copy of the new value.
    cVector3 turn(float angle) noexcept;

  private:
    /// v divided by its double length; v by value, so that the caller's vector can stay in
    /// registers.
    static cVector3 dividedByDoubleLength(cVector3 v) noexcept;
};

/// Component-wise sum, in float.
inline cVector3 operator+(const cVector3& a, const cVector3& b) noexcept {
    using vectormatrix_detail::held;
    return cVector3(held(held(a.x) + held(b.x)), held(held(a.y) + held(b.y)),
                    held(held(a.z) + held(b.z)));
}

/// Component-wise difference, in float.
inline cVector3 operator-(const cVector3& a, const cVector3& b) noexcept {
    using vectormatrix_detail::held;
    return cVector3(held(held(a.x) - held(b.x)), held(held(a.y) - held(b.y)),
                    held(held(a.z) - held(b.z)));
}

/// Each component times s, each product rounded on its own.
inline cVector3 operator*(float s, const cVector3& v) noexcept {
    using vectormatrix_detail::product;
    s = vectormatrix_detail::held(s);
    return cVector3(product(s, v.x), product(s, v.y), product(s, v.z));
}

/// The same as s * v.
inline cVector3 operator*(const cVector3& v, float s) noexcept {
    return s * v;
}

/// Component-wise quotient with no guard: a zero divisor gives IEEE infinities or NaN.
inline cVector3 operator/(const cVector3& v, float s) noexcept {
    using vectormatrix_detail::held;
    s = held(s);
    return cVector3(held(v.x / s), held(v.y / s), held(v.z / s));
}

namespace vectormatrix_detail {
/// The dot product and the cross product out of line: for x87 callers.
VECTORMATRIX_API float dotProduct(const cVector3& a, const cVector3& b) noexcept;
VECTORMATRIX_API cVector3 crossProduct(const cVector3& a, const cVector3& b) noexcept;
}  // namespace vectormatrix_detail

/// Dot product, summed x, y, z in double.
inline float operator%(const cVector3& a, const cVector3& b) noexcept {
#if defined(ORBITREL_VECTORMATRIX_X87)
    return vectormatrix_detail::dotProduct(a, b);
#elif defined(ORBITREL_VECTORMATRIX_PACKED) && !defined(__AVX__)
    using namespace vectormatrix_detail;
    const __m128d xy = _mm_mul_pd(widenedPair(&a.x), widenedPair(&b.x));  // exact products
    const __m128d zz = widenedPair(a.z, b.z);
    const __m128d sum = _mm_add_sd(xy, _mm_unpackhi_pd(xy, xy));                  // x + y
    return roundedLow(_mm_add_sd(sum, _mm_mul_sd(zz, _mm_unpackhi_pd(zz, zz))));  // + z
#else
    return vectormatrix_detail::roundedInLoops(double(a.x) * b.x + double(a.y) * b.y +
                                               double(a.z) * b.z);
#endif
}

/// Right-handed cross product a x b; each component in double, then float.
inline cVector3 cross(const cVector3& a, const cVector3& b) noexcept {
#if defined(ORBITREL_VECTORMATRIX_X87)
    return vectormatrix_detail::crossProduct(a, b);
#elif defined(ORBITREL_VECTORMATRIX_PACKED) && !defined(__AVX__)
    using namespace vectormatrix_detail;
    const __m128d ab = widenedPair(&a.x), bb = widenedPair(&b.x), zz = widenedPair(a.z, b.z);
    // x and y side by side: (ay bz - az by, az bx - ax bz), then z: ax by - ay bx.
    const __m128d xy = _mm_sub_pd(_mm_mul_pd(_mm_shuffle_pd(ab, zz, 1), _mm_shuffle_pd(zz, bb, 1)),
                                  _mm_mul_pd(_mm_shuffle_pd(zz, ab, 0), _mm_shuffle_pd(bb, zz, 3)));
    const __m128d zp = _mm_mul_pd(ab, _mm_shuffle_pd(bb, bb, 1));
    const double both = _mm_cvtsd_f64(_mm_castps_pd(_mm_cvtpd_ps(xy)));  // rounded at once
    float xyf[2];
    std::memcpy(xyf, &both, sizeof both);
    return cVector3(xyf[0], xyf[1], roundedLow(_mm_sub_sd(zp, _mm_unpackhi_pd(zp, zp))));
#else
    using vectormatrix_detail::roundedInLoops;
    return cVector3(roundedInLoops(double(a.y) * b.z - double(a.z) * b.y),
                    roundedInLoops(double(a.z) * b.x - double(a.x) * b.z),
                    roundedInLoops(double(a.x) * b.y - double(a.y) * b.x));
#endif
}

/// Distance between the points a and b; the same in either order.
VECTORMATRIX_API float distance(const cVector3& a, const cVector3& b) noexcept;

/// Angle between the directions, in [0, pi]; 0 when either has zero length. The cosine is
/// clamped into [-1, 1]; from float lengths, the angle of a vector with itself can be slightly
/// above 0. Lengths beyond the largest float are taken in double.
VECTORMATRIX_API float angleBetween(const cVector3& a, const cVector3& b) noexcept;

/// A random unit vector from the shared generator, which it advances.
VECTORMATRIX_API cVector3 randomDirection();

/// A 4-by-4 affine transform of single-precision floats, acting on column vectors: columns 0
/// to 2 are the images of the axes, column 3 the translation.
class VECTORMATRIX_API cMatrix3 {
  public:
    float elements[16];  ///< Row by row: element 4r + c is row r, column c.

    /// The identity.
    cMatrix3() noexcept { setIdentity(); }
    /// The 16 values column by column: the first four are column 0 from row 0 down.
    cMatrix3(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
             float v8, float v9, float v10, float v11, float v12, float v13, float v14,
             float v15) noexcept;
    /// 16 consecutive floats, column by column.
    explicit cMatrix3(const float* values) noexcept { set(values); }
    /// Columns 0 to 3 from the axes and the origin; row 3 is (0, 0, 0, 1).
    cMatrix3(cVector3 xAxis, cVector3 yAxis, cVector3 zAxis, cVector3 origin) noexcept;
    /// A copy of the matrix, element by element.
    cMatrix3(const cMatrix3&) = default;
    /// Copies the matrix, element by element; returns the receiver.
    cMatrix3& operator=(const cMatrix3&) noexcept = default;

    /// Becomes the identity.
    void setIdentity() noexcept;
    /// The 16 values column by column (value k goes to row k mod 4, column k div 4).
    void set(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
             float v8, float v9, float v10, float v11, float v12, float v13, float v14,
             float v15) noexcept;
    /// 16 consecutive floats, column by column.
    void set(const float* values) noexcept;
    /// Becomes a copy of m, element by element.
    void copy(const cMatrix3& m) noexcept {
        for (int i = 0; i < 16; i++) elements[i] = m.elements[i];
    }

    /// Rows 0 to 2 of column i; asserts 0 <= i <= 3.
    cVector3 getColumn(int i) const noexcept;
    /// Rows 0 to 2 of column i; an index outside 0 to 3 writes nothing.
    void setColumn(int i, const cVector3& v) noexcept {
        if (i < 0 || i > 3) return;
        elements[i] = v.x;
        elements[4 + i] = v.y;
        elements[8 + i] = v.z;
    }
    /// Length of column 0.
    float xAxisLength() const noexcept { return getColumn(0).magnitude(); }

    /// Gram-Schmidt on columns 0 and 1, column 2 their right-handed completion; columns 0 and 1
    /// must not be parallel (asserted). Column 3 and row 3 stay.
    void orthonormalize() noexcept;
    /// The inverse of a rigid motion: the 3-by-3 block transposed, the translation turned back.
    /// Applied as it is to any matrix, so it is the true inverse only of rotations.
    cMatrix3 inverse() const noexcept ORBITREL_VECTORMATRIX_WIDE(inverse);
    /// The transpose of all 16 elements.
    cMatrix3 transpose() const noexcept ORBITREL_VECTORMATRIX_WIDE(transpose);
    /// inverse(), then transposed.
    cMatrix3 inverseTranspose() const noexcept { return inverse().transpose(); }
    /// Adds v to the translation.
    void translate(const cVector3& v) noexcept {
        using vectormatrix_detail::held;
        elements[3] = held(held(elements[3]) + held(v.x));
        elements[7] = held(held(elements[7]) + held(v.y));
        elements[11] = held(held(elements[11]) + held(v.z));
    }
    /// Becomes itself times b (formed in a temporary, so b may be the receiver).
    cMatrix3& operator*=(const cMatrix3& b) noexcept;
};

/// The affine product: rows 0 to 2 summed over all four k, each partial sum rounded to float;
/// row 3 of the result is (0, 0, 0, 1) whatever the operands' rows 3 hold.
VECTORMATRIX_API cMatrix3 operator*(const cMatrix3& a, const cMatrix3& b) noexcept
    ORBITREL_VECTORMATRIX_WIDE(product);

/// m applied to the point v: the translation applies.
inline cVector3 operator*(const cMatrix3& m, const cVector3& v) noexcept {
#ifdef ORBITREL_VECTORMATRIX_SSE
    // Rows 0 to 2 transposed in registers: lane r of column c is row r's element c.
    const float* e = m.elements;
    const __m128 r0 = _mm_loadu_ps(e), r1 = _mm_loadu_ps(e + 4), r2 = _mm_loadu_ps(e + 8);
    const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
    const __m128 c0 = _mm_movelh_ps(t0, r2), c1 = _mm_shuffle_ps(t0, r2, _MM_SHUFFLE(3, 1, 3, 2)),
                 c2 = _mm_shuffle_ps(t1, r2, _MM_SHUFFLE(3, 2, 1, 0)),
                 c3 = _mm_shuffle_ps(t1, r2, _MM_SHUFFLE(3, 3, 3, 2));
    __m128 px = _mm_mul_ps(c0, _mm_set1_ps(v.x)), py = _mm_mul_ps(c1, _mm_set1_ps(v.y)),
           pz = _mm_mul_ps(c2, _mm_set1_ps(v.z));
#if defined(__FMA__) || defined(__FMA4__)
    __asm__("" : "+x"(px), "+x"(py), "+x"(pz));  // never fused into the sums
#endif
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(px, py), pz), c3);
    float lanes[4];
    _mm_storeu_ps(lanes, sum);
    return cVector3(lanes[0], lanes[1], lanes[2]);
#else
    using vectormatrix_detail::held;
    using vectormatrix_detail::product;
    const float* e = m.elements;
    return cVector3(
        held(held(held(product(e[0], v.x) + product(e[1], v.y)) + product(e[2], v.z)) + e[3]),
        held(held(held(product(e[4], v.x) + product(e[5], v.y)) + product(e[6], v.z)) + e[7]),
        held(held(held(product(e[8], v.x) + product(e[9], v.y)) + product(e[10], v.z)) + e[11]));
#endif
}

inline cVector3& cVector3::transform(const cMatrix3& m) noexcept {
    const cVector3 v = m * *this;  // all three from the old components
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
}

/// The rotation by angle (radians) about the x axis, by the right-hand rule.
VECTORMATRIX_API cMatrix3 xRotation(float angle) noexcept ORBITREL_VECTORMATRIX_WIDE(xRotation);
/// The rotation by angle (radians) about the y axis, by the right-hand rule.
VECTORMATRIX_API cMatrix3 yRotation(float angle) noexcept ORBITREL_VECTORMATRIX_WIDE(yRotation);
/// The rotation by angle (radians) about the z axis, by the right-hand rule.
VECTORMATRIX_API cMatrix3 zRotation(float angle) noexcept ORBITREL_VECTORMATRIX_WIDE(zRotation);
/// The translation by v.
VECTORMATRIX_API cMatrix3 translation(const cVector3& v) noexcept;
/// The uniform scaling by s.
VECTORMATRIX_API cMatrix3 scaling(float s) noexcept;
/// The scaling by sx, sy and sz along the axes.
VECTORMATRIX_API cMatrix3 scaling(float sx, float sy, float sz) noexcept;

/// A rotation by an angle, in radians, about a unit axis, with its dimension: 3, or 2 for a
/// rotation about z given by its angle alone.
class VECTORMATRIX_API cSpin {
  public:
    /// A rotation vector: its length is the angle, its direction the axis ((1, 0, 0) below TINY).
    explicit cSpin(cVector3 v) noexcept;
    /// angle about axis, normalized ((1, 0, 0) below TINY).
    VECTORMATRIX_KEPT cSpin(float angle, cVector3 axis) noexcept
        : angle(vectormatrix_detail::held(angle)),
          axis(cVector3(vectormatrix_detail::held(axis.x), vectormatrix_detail::held(axis.y),
                        vectormatrix_detail::held(axis.z))
                   .normalized()),
          dimension(3) {}
    /// angle about +z; dimension 2.
    explicit cSpin(float angle) noexcept;

    /// The angle in radians, as stored.
    float getAngle() const noexcept { return angle; }
    /// The axis, as stored.
    cVector3 getAxis() const noexcept { return axis; }
    /// 3 for a spin made from a vector or an axis, 2 for one about z from an angle alone.
    int getDimension() const noexcept { return dimension; }

  private:
    float angle;
    cVector3 axis;
    int dimension;

    friend std::istream& operator>>(std::istream& is, cSpin& spin);
};

/// The spin's rotation matrix (Rodrigues' form, the axis used as stored); the identity when the
/// angle is exactly 0.
VECTORMATRIX_API cMatrix3 rotation(const cSpin& spin) noexcept ORBITREL_VECTORMATRIX_WIDE(rotation);

/// The rotation that turns the direction of from into that of to, about an axis perpendicular
/// to both; the identity when either is zero or their angle comes out as 0. Opposite
/// directions get a half-turn about an axis perpendicular to from: the x axis when from is
/// perpendicular to it.
VECTORMATRIX_API cMatrix3 rotationBetween(const cVector3& from, const cVector3& to) noexcept
    ORBITREL_VECTORMATRIX_WIDE(rotationBetween);

/// A line through origin along direction, and equally the plane through origin with direction
/// as its normal.
class VECTORMATRIX_API cLine {
  public:
    cVector3 origin;     ///< A point of the line and of the plane.
    cVector3 direction;  ///< Of unit length by contract; also the plane's normal.

    /// Through the origin along +x.
    constexpr cLine() noexcept : origin(), direction(1, 0, 0) {}
    /// Stores both as given: direction should be of unit length.
    constexpr cLine(const cVector3& origin, const cVector3& direction) noexcept
        : origin(origin), direction(direction) {}
    /// The line from a through b, its direction normalized ((1, 0, 0) when a and b coincide).
    static cLine through(const cVector3& a, const cVector3& b) noexcept {
        return cLine(a, (b - a).normalized());
    }

    /// Where line meets this plane. A line parallel to the plane (|cos| below TINY) meets it
    /// far out: at 1e9 times its origin's distance along the line, dropped onto the plane.
    cVector3 intersect(const cLine& line) const noexcept;
    /// The foot of point on this plane.
    cVector3 project(const cVector3& point) const noexcept;
    /// Distance of point from this line, never negative.
    float distance(const cVector3& point) const noexcept;
    /// Signed distance of point from this plane, positive on the side direction points into.
    float signedDistance(const cVector3& point) const noexcept {
        return (point - origin) % direction;
    }
};

/// \name Text form
/// The numbers alone, separated by single spaces. A vector is x y z; a matrix its 16
/// elements row by row (not the column order of set); a spin its angle, axis and dimension.
///
/// The text form is a data format, one in every locale: its numbers are written and read as the
/// classic "C" locale writes and reads them, whatever locale the stream has (imbued, or the
/// global one it was made with), so that what one stream writes any other reads back. There is
/// no grouping of thousands and the decimal mark is a point; the spin's dimension too. The
/// stream's own character classes still say what is whitespace.
///
/// Writing uses the stream's settings with the precision capped at 6; a field width applies to
/// the first number only.
///
/// Reading takes each float by these rules, not by the stream's own float extraction: a stream
/// that is not good fails at once; whitespace is skipped when skipws is set; then at most 20
/// characters are taken while they can continue a number (a sign first or right after the
/// exponent marker, digits, one point before the exponent marker, one e or E). The character that
/// ends a number stays in the stream. The text is converted to the double strtod gives in the "C"
/// locale, whatever the program's locale, and that double to the nearest float; values beyond
/// float's range are clamped to the largest finite float (or to the smallest normal float, for
/// nonzero values below it), without failing. A number that runs into the end of the input is
/// stored first, and then the stream is at its end (eofbit). The fail state is set when 20
/// characters were taken (the first 20 are still stored), and when the text is malformed: with
/// no digit before the exponent marker (a lone sign or point, say) nothing is stored; with an
/// exponent marker and no digits after it, the value before the marker is stored. After a
/// failure the remaining numbers of the value are left unread and keep their values; a spin's
/// dimension, read as the stream's integer extraction reads in the classic locale, is stored
/// only when it was read.
/// @{

/// Writes x y z.
VECTORMATRIX_API std::ostream& operator<<(std::ostream& os, const cVector3& v);
/// Reads x y z.
VECTORMATRIX_API std::istream& operator>>(std::istream& is, cVector3& v);
/// Writes the 16 elements row by row.
VECTORMATRIX_API std::ostream& operator<<(std::ostream& os, const cMatrix3& m);
/// Reads the 16 elements row by row.
VECTORMATRIX_API std::istream& operator>>(std::istream& is, cMatrix3& m);
/// Writes the angle, the axis and the dimension.
VECTORMATRIX_API std::ostream& operator<<(std::ostream& os, const cSpin& spin);
/// Reads the angle, the axis and the dimension.
VECTORMATRIX_API std::istream& operator>>(std::istream& is, cSpin& spin);
/// @}

#undef ORBITREL_VECTORMATRIX_X87
#undef ORBITREL_VECTORMATRIX_PACKED
#undef ORBITREL_VECTORMATRIX_SSE
#undef ORBITREL_VECTORMATRIX_WIDE

// Comparison and hashing ----------------------------------------------------------------------
// Values compare component by component with the floats' own ==: +0 equals -0, and a NaN
// component equals nothing, so a value holding one is unequal even to itself. The hashes agree
// with that: equal values hash alike (-0 is hashed as +0). A value with a NaN component can be
// stored in an unordered container but never found again: such keys are unusable.

/// True when x, y and z are equal as floats.
constexpr bool operator==(const cVector3& a, const cVector3& b) noexcept {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
/// Not ==: true when any component differs, or is a NaN.
constexpr bool operator!=(const cVector3& a, const cVector3& b) noexcept {
    return !(a == b);
}

/// True when all 16 elements are equal as floats.
inline bool operator==(const cMatrix3& a, const cMatrix3& b) noexcept {
    for (int i = 0; i < 16; i++)
        if (!(a.elements[i] == b.elements[i])) return false;
    return true;
}
/// Not ==: true when any element differs, or is a NaN.
inline bool operator!=(const cMatrix3& a, const cMatrix3& b) noexcept {
    return !(a == b);
}

/// True when angle, axis and dimension are equal: a spin about z from an angle alone
/// (dimension 2) differs from the same spin given with the axis (dimension 3).
inline bool operator==(const cSpin& a, const cSpin& b) noexcept {
    return a.getAngle() == b.getAngle() && a.getAxis() == b.getAxis() &&
           a.getDimension() == b.getDimension();
}
/// Not ==: true when angle, axis or dimension differ, or a component is a NaN.
inline bool operator!=(const cSpin& a, const cSpin& b) noexcept {
    return !(a == b);
}

namespace vectormatrix_detail {

/// The bits of f, with -0 read as +0: the hash of values that compare equal.
inline std::size_t floatHash(float f) noexcept {
    if (f == 0) f = 0;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

/// seed with the hash h mixed in, order-sensitive.
inline std::size_t hashCombine(std::size_t seed, std::size_t h) noexcept {
    return seed ^ (h + static_cast<std::size_t>(0x9E3779B97F4A7C15ull) + (seed << 6) + (seed >> 2));
}

}  // namespace vectormatrix_detail

namespace std {

/// Hash of a vector from its components, for unordered containers; agrees with ==.
template <>
struct hash<cVector3> {
    /// Agrees with ==: -0 hashes as +0.
    std::size_t operator()(const cVector3& v) const noexcept {
        using namespace vectormatrix_detail;
        return hashCombine(hashCombine(floatHash(v.x), floatHash(v.y)), floatHash(v.z));
    }
};

/// Hash of a matrix from its 16 elements; agrees with ==.
template <>
struct hash<cMatrix3> {
    /// Agrees with ==: -0 hashes as +0.
    std::size_t operator()(const cMatrix3& m) const noexcept {
        using namespace vectormatrix_detail;
        std::size_t h = 0;
        for (float e : m.elements) h = hashCombine(h, floatHash(e));
        return h;
    }
};

/// Hash of a spin from its angle, axis and dimension; agrees with ==.
template <>
struct hash<cSpin> {
    /// Agrees with ==: -0 hashes as +0.
    std::size_t operator()(const cSpin& s) const noexcept {
        using namespace vectormatrix_detail;
        const std::size_t h =
            hashCombine(floatHash(s.getAngle()), std::hash<cVector3>()(s.getAxis()));
        return hashCombine(h, static_cast<std::size_t>(s.getDimension()));
    }
};

}  // namespace std

#endif
