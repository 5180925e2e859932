// SPDX-License-Identifier: MIT
#include "vectormatrix.h"

#include "check.h"
#include "matrix_product.h"
#include "matrix_stores.h"
#include "rows.h"

#include <cmath>

#if defined(__GNUC__) && defined(__SSE__)
#include <xmmintrin.h>
#endif

// Builds, inverts, transposes and multiplies 4 by 4 float transforms stored row by row in
// elements, with the translation in column 3. Transpose, inverse and the axis rotations each have
// an inline builder that leaves four rows in registers; the public functions and the wide entry
// points share it and differ only in how they store the rows. The product is split the same way,
// its arithmetic coming from matrix_product.h and, on x86 ELF builds, its form being picked by a
// resolver at load time.
cMatrix3::cMatrix3(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
                   float v8, float v9, float v10, float v11, float v12, float v13, float v14,
                   float v15) noexcept {
    set(v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15);
}

cMatrix3::cMatrix3(cVector3 xAxis, cVector3 yAxis, cVector3 zAxis, cVector3 origin) noexcept {
    // The four vectors carry three components each, so the bottom row 0 0 0 1 has to come from the
    // identity.
    setIdentity();
    setColumn(0, xAxis);
    setColumn(1, yAxis);
    setColumn(2, zAxis);
    setColumn(3, origin);
}

void cMatrix3::setIdentity() noexcept {
    using namespace vectormatrix_rows;
    store(elements, row(1, 0, 0, 0));
    store(elements + 4, row(0, 1, 0, 0));
    store(elements + 8, row(0, 0, 1, 0));
    store(elements + 12, row(0, 0, 0, 1));
}

void cMatrix3::set(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7,
                   float v8, float v9, float v10, float v11, float v12, float v13, float v14,
                   float v15) noexcept {
    const float values[16] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15};
    set(values);
}

void cMatrix3::set(const float* values) noexcept {
    // The input runs column by column and the storage row by row: values[13], the second entry of
    // the last column, lands in elements[4 * 1 + 3], which is elements[7]. The values must not
    // overlap elements, since early writes would replace entries still to be read.
    for (int k = 0; k < 16; k++) elements[4 * (k % 4) + k / 4] = values[k];
}

cVector3 cMatrix3::getColumn(int i) const noexcept {
    // The condition's text is the failure message, spacing included.
    // clang-format off
    VECTORMATRIX_CHECK(0<=i && i<= 3);
    // clang-format on
    return cVector3(elements[i], elements[4 + i], elements[8 + i]);
}

// Gram-Schmidt on the first two columns: column 0 keeps its direction, column 1 gives way, and the
// translation in column 3 is left alone.
void cMatrix3::orthonormalize() noexcept {
    cVector3 tan = getColumn(0);
    cVector3 norm = getColumn(1);
    tan.normalize();
    // Takes out the part of norm along tan, which must already have unit length. With tan (1, 0,
    // 0) and norm (3, 4, 0) the dot product is 3, leaving (0, 4, 0), which normalizes to (0, 1,
    // 0).
    norm -= (norm % tan) * tan;
    norm.normalize();
    // Nearly parallel columns leave a tiny remainder above, whose rounding error normalize()
    // scales up; this catches the result when it is no longer perpendicular.
    VECTORMATRIX_CHECK(std::fabs(norm % tan) < cVector3::PRACTICALLY_ZERO &&
                       "Failure in cMatrix3::orthonormalize.");
    setColumn(0, tan);
    setColumn(1, norm);
    // The old column 2 is not read, so a mirrored basis comes out right-handed. The cross product
    // of two perpendicular unit vectors needs no normalizing.
    setColumn(2, cross(tan, norm));
}

namespace {

VECTORMATRIX_ROWS vectormatrix_stores::Rows transposeRows(const cMatrix3& m) {
    const float* e = m.elements;
#if defined(__GNUC__) && defined(__SSE__)
    // Rows loaded whole and interleaved in registers.
    const __m128 r0 = _mm_loadu_ps(e), r1 = _mm_loadu_ps(e + 4), r2 = _mm_loadu_ps(e + 8),
                 r3 = _mm_loadu_ps(e + 12);
    const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3),
                 t2 = _mm_unpackhi_ps(r0, r1), t3 = _mm_unpackhi_ps(r2, r3);
    // t0 holds e0 e4 e1 e5 and t1 holds e8 e12 e9 e13. _mm_movehl_ps puts the high half of its
    // second operand first, hence the swapped arguments.
    return {{_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0), _mm_movelh_ps(t2, t3),
             _mm_movehl_ps(t3, t2)}};
#else
    using vectormatrix_rows::row;
    return {{row(e[0], e[4], e[8], e[12]), row(e[1], e[5], e[9], e[13]),
             row(e[2], e[6], e[10], e[14]), row(e[3], e[7], e[11], e[15])}};
#endif
}

// Inverts a rotation plus translation by transposing the 3 by 3 part and moving the origin back
// through it. The upper columns must be orthonormal: a scale of 2 would stay 2 rather than become
// 0.5.
VECTORMATRIX_ROWS vectormatrix_stores::Rows inverseRows(const cMatrix3& m) {
    using namespace vectormatrix_rows;
    const float* e = m.elements;
    // The running translations of the three rows side by side: lane i is row i's.
    Row t = row(0, 0, 0, 0);
    // Lane i gathers minus the dot product of column i with the translation. A quarter turn about
    // z with translation (1, 2, 3) gives (-2, 1, -3). Lane 3 collects a value that is never used.
    for (int c = 0; c < 3; c++) {
        const float shift = e[4 * c + 3];
        t = t - load(e + 4 * c) * row(shift, shift, shift, shift);
    }
    return {{row(e[0], e[4], e[8], t[0]), row(e[1], e[5], e[9], t[1]), row(e[2], e[6], e[10], t[2]),
             row(0, 0, 0, 1)}};
}

// The identity with the rotation by angle in the plane of axes i and j, turning i towards j.
VECTORMATRIX_ROWS vectormatrix_stores::Rows planeRotationRows(float angle, int i, int j) {
    using vectormatrix_rows::row;
    // Evaluated in double and rounded once to float.
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    float e[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // i and j must differ and lie in 0 to 2. Their order sets the sign: -s goes to row i, column
    // j.
    e[4 * i + i] = c;
    e[4 * i + j] = -s;
    e[4 * j + i] = s;
    e[4 * j + j] = c;
    return {{row(e[0], e[1], e[2], e[3]), row(e[4], e[5], e[6], e[7]),
             row(e[8], e[9], e[10], e[11]), row(e[12], e[13], e[14], e[15])}};
}

}  // namespace

cMatrix3 cMatrix3::transpose() const noexcept {
    return vectormatrix_stores::inRows(transposeRows(*this));
}

cMatrix3 cMatrix3::inverse() const noexcept {
    return vectormatrix_stores::inRows(inverseRows(*this));
}

cMatrix3 xRotation(float angle) noexcept {
    return vectormatrix_stores::inRows(planeRotationRows(angle, 1, 2));
}

cMatrix3 yRotation(float angle) noexcept {
    // Axes 2 and 0, in that order, turn z towards x, so +s lands in elements[2] and -s in
    // elements[8].
    return vectormatrix_stores::inRows(planeRotationRows(angle, 2, 0));
}

cMatrix3 zRotation(float angle) noexcept {
    return vectormatrix_stores::inRows(planeRotationRows(angle, 0, 1));
}

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
namespace vectormatrix_stores {

// The entry points of one form (whole, halves), compiled for the instruction set it stores with.
#define VECTORMATRIX_WIDE_FORMS(form, isa, product)                                     \
    __attribute__((target(isa))) cMatrix3 form##Transpose(const cMatrix3& m) noexcept { \
        return form(transposeRows(m));                                                  \
    }                                                                                   \
    __attribute__((target(isa))) cMatrix3 form##Inverse(const cMatrix3& m) noexcept {   \
        return form(inverseRows(m));                                                    \
    }                                                                                   \
    __attribute__((target(isa))) cMatrix3 form##XRotation(float angle) noexcept {       \
        return form(planeRotationRows(angle, 1, 2));                                    \
    }                                                                                   \
    __attribute__((target(isa))) cMatrix3 form##YRotation(float angle) noexcept {       \
        return form(planeRotationRows(angle, 2, 0));                                    \
    }                                                                                   \
    __attribute__((target(isa))) cMatrix3 form##ZRotation(float angle) noexcept {       \
        return form(planeRotationRows(angle, 0, 1));                                    \
    }                                                                                   \
    __attribute__((target(isa)))                                                        \
    cMatrix3 form##Product(const cMatrix3& a, const cMatrix3& b) noexcept {             \
        return vectormatrix_product::product(a, b);                                     \
    }
// The row builders are forced inline, so each entry point compiles them for its own instruction
// set and hands the registers straight to the store.
VECTORMATRIX_WIDE_FORMS(whole, "avx512f", avxWhole)
VECTORMATRIX_WIDE_FORMS(halves, "avx", avxHalves)
#undef VECTORMATRIX_WIDE_FORMS

}  // namespace vectormatrix_stores
#endif

#if defined(ORBITREL_VECTORMATRIX_AVX_PRODUCT) && defined(__ELF__)
// The form is chosen once, when the program loads (an indirect function): a call goes straight
// to it.
namespace {
using Product = cMatrix3 (*)(const cMatrix3&, const cMatrix3&) noexcept;

cMatrix3 productInRows(const cMatrix3& a, const cMatrix3& b) noexcept {
    return vectormatrix_product::rows(a, b);
}

// Carries the same target as avxRows, which could not be inlined into a function built without
// AVX.
__attribute__((target("avx"))) cMatrix3 productInAvx(const cMatrix3& a,
                                                     const cMatrix3& b) noexcept {
    return vectormatrix_product::avxRows(a, b);
}
}  // namespace

// The resolver has a plain name, for the attribute below, and stays inside the library. It runs
// while the program is relocated, before a sanitizer's run time is ready, so it is not
// instrumented.
extern "C" __attribute__((visibility("hidden"), no_sanitize("address", "undefined"))) Product
orbitrelChooseProduct() {
    // Needed before the query below, because a resolver can run before the constructors that would
    // otherwise fill in the CPU data.
    __builtin_cpu_init();
    // Both forms give the same bits, so the choice affects speed only.
    return __builtin_cpu_supports("avx") ? productInAvx : productInRows;
}

cMatrix3 operator*(const cMatrix3& a, const cMatrix3& b) noexcept
    __attribute__((ifunc("orbitrelChooseProduct")));
#else
cMatrix3 operator*(const cMatrix3& a, const cMatrix3& b) noexcept {
    return vectormatrix_product::rows(a, b);
}
#endif

cMatrix3& cMatrix3::operator*=(const cMatrix3& b) noexcept {
    // The product is finished in a local before *this changes, so m *= m works. b is the
    // right-hand factor, so it acts first on a column vector.
    const cMatrix3 product = *this * b;
    copy(product);
    return *this;
}

cMatrix3 translation(const cVector3& v) noexcept {
    // Starts as the identity from the default constructor; only column 3 of the upper three rows
    // is replaced.
    cMatrix3 m;
    m.elements[3] = v.x;
    m.elements[7] = v.y;
    m.elements[11] = v.z;
    return m;
}

cMatrix3 scaling(float s) noexcept {
    return scaling(s, s, s);
}

cMatrix3 scaling(float sx, float sy, float sz) noexcept {
    cMatrix3 m;
    // Elements 0, 5 and 10 are the diagonal, 4 * i + i.
    m.elements[0] = sx;
    m.elements[5] = sy;
    m.elements[10] = sz;
    return m;
}
