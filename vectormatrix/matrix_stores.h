// SPDX-License-Identifier: MIT
// How a matrix the library returns leaves it: four 16-byte rows, two 32-byte halves or one
// 64-byte store. A caller copies the result with loads as wide as its own flags allow, and a
// load is forwarded from the store buffer only from one store that covers it: a load that spans
// several narrower stores waits until they have left it. A caller built for AVX-512 copies 64
// bytes at a time, and the header sends its calls to entry points that store the result whole;
// one built for AVX (clang's, at least) copies 32 bytes at a time, and its calls go to entry
// points that store it in halves. Other callers copy 16 bytes at a time and keep the rows. On
// AMD's Zen 4 a 64-byte store that crosses a cache line, as one into a caller's slot mostly
// does, forwards a narrower load only if the load lies on one side of the line; two 32-byte
// stores forward 32- and 16-byte loads wherever they lie. The wide forms are compiled for
// AVX-512 or AVX alone, so that the library stays generic x86; only callers built for them,
// which run on such a CPU, reach them.
#ifndef ORBITREL_VECTORMATRIX_MATRIX_STORES_H
#define ORBITREL_VECTORMATRIX_MATRIX_STORES_H

#include "rows.h"
#include "vectormatrix.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__)
#define ORBITREL_VECTORMATRIX_WIDE_STORES 1
#include <immintrin.h>
#endif

// The rows of a result are built inline in each form, so that they stay in registers.
#if defined(__GNUC__)
#define VECTORMATRIX_ROWS inline __attribute__((always_inline))
#else
#define VECTORMATRIX_ROWS inline
#endif

namespace vectormatrix_stores {

/// The four rows of a matrix, row 0 first, each computed in a register.
struct Rows {
    vectormatrix_rows::Row row[4];
};

/// A matrix whose elements are left for the caller to store: in a union, so that the default
/// constructor's identity (a call to the library's setIdentity, which no optimizer here can
/// drop) is never stored first.
union Unset {
    cMatrix3 m;
    Unset() noexcept {}
};

/// The matrix of the rows, stored 16 bytes at a time.
inline cMatrix3 inRows(const Rows& r) noexcept {
    Unset result;
    cMatrix3& m = result.m;
    for (int i = 0; i < 4; i++) {
        vectormatrix_rows::Row row = r.row[i];
#if defined(__GNUC__) && defined(__SSE__)
        // Held in a register, so that a constant row is not stored as two 8-byte halves.
        __asm__("" : "+x"(row));
#endif
        vectormatrix_rows::store(m.elements + 4 * i, row);
    }
    return m;
}

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
/// Whether this CPU and its operating system run AVX-512.
inline bool hasAvx512() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

/// The matrix of rows 0 and 1 (low) and rows 2 and 3 (high), in one 64-byte store.
__attribute__((target("avx512f"))) inline cMatrix3 whole(__m256 low, __m256 high) noexcept {
    Unset result;
    cMatrix3& m = result.m;
    // The masked insert with every lane taken: the plain one starts from an undefined register,
    // which GCC 12 reports as uninitialized.
    const __m512d lowHalf = _mm512_castpd256_pd512(_mm256_castps_pd(low));
    const __m512d both =
        _mm512_mask_insertf64x4(lowHalf, __mmask8(0xff), lowHalf, _mm256_castps_pd(high), 1);
    _mm512_storeu_ps(m.elements, _mm512_castpd_ps(both));
    return m;
}

/// The matrix of the rows, in one 64-byte store.
__attribute__((target("avx512f"))) inline cMatrix3 whole(const Rows& r) noexcept {
    return whole(_mm256_set_m128(r.row[1], r.row[0]), _mm256_set_m128(r.row[3], r.row[2]));
}

/// The matrix of rows 0 and 1 (low) and rows 2 and 3 (high), in two 32-byte stores.
__attribute__((target("avx"))) inline cMatrix3 halves(__m256 low, __m256 high) noexcept {
    Unset result;
    cMatrix3& m = result.m;
    _mm256_storeu_ps(m.elements, low);
    _mm256_storeu_ps(m.elements + 8, high);
    return m;
}

/// The matrix of the rows, in two 32-byte stores.
__attribute__((target("avx"))) inline cMatrix3 halves(const Rows& r) noexcept {
    return halves(_mm256_set_m128(r.row[1], r.row[0]), _mm256_set_m128(r.row[3], r.row[2]));
}
#endif

}  // namespace vectormatrix_stores

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
/// The entry points of the header's callers built for AVX-512 and for AVX (vectormatrix.h names
/// them by these labels): the same results as the public functions, in one 64-byte store or in
/// two 32-byte ones.
namespace vectormatrix_stores {
// The entry points of one form (whole, halves): FORMProduct and so on, labelled
// orbitrel_vectormatrix_FORM_product and so on.
#define VECTORMATRIX_WIDE_ENTRIES(form)                                                 \
    VECTORMATRIX_API cMatrix3 form##Product(                                            \
        const cMatrix3& a,                                                              \
        const cMatrix3& b) noexcept __asm__("orbitrel_vectormatrix_" #form "_product"); \
    VECTORMATRIX_API cMatrix3 form##Inverse(const cMatrix3& m) noexcept __asm__(        \
        "orbitrel_vectormatrix_" #form "_inverse");                                     \
    VECTORMATRIX_API cMatrix3 form##Transpose(const cMatrix3& m) noexcept __asm__(      \
        "orbitrel_vectormatrix_" #form "_transpose");                                   \
    VECTORMATRIX_API cMatrix3 form##XRotation(float angle) noexcept __asm__(            \
        "orbitrel_vectormatrix_" #form "_xRotation");                                   \
    VECTORMATRIX_API cMatrix3 form##YRotation(float angle) noexcept __asm__(            \
        "orbitrel_vectormatrix_" #form "_yRotation");                                   \
    VECTORMATRIX_API cMatrix3 form##ZRotation(float angle) noexcept __asm__(            \
        "orbitrel_vectormatrix_" #form "_zRotation");                                   \
    VECTORMATRIX_API cMatrix3 form##Rotation(const cSpin& spin) noexcept __asm__(       \
        "orbitrel_vectormatrix_" #form "_rotation");                                    \
    VECTORMATRIX_API cMatrix3 form##RotationBetween(                                    \
        const cVector3& from,                                                           \
        const cVector3& to) noexcept __asm__("orbitrel_vectormatrix_" #form "_rotationBetween");
VECTORMATRIX_WIDE_ENTRIES(whole)
VECTORMATRIX_WIDE_ENTRIES(halves)
#undef VECTORMATRIX_WIDE_ENTRIES
}  // namespace vectormatrix_stores
#endif

#endif
