// SPDX-License-Identifier: MIT
// The forms of the matrix product, for the library and for the checks that hold them to the same
// bits: a 16-byte row at a time, and, where the CPU has AVX, rows 0 and 1 together in a 32-byte
// register, stored in three stores, in two or, where it has AVX-512, in one. All sum each element's
// products for k = 0 to 3 in order, from +0, in float: a product that is -0 then still gives +0.
// The AVX forms are compiled for AVX (or AVX-512) alone, never with fused multiply-add, so that
// the library stays generic x86 and picks them when it loads.
#ifndef ORBITREL_VECTORMATRIX_MATRIX_PRODUCT_H
#define ORBITREL_VECTORMATRIX_MATRIX_PRODUCT_H

#include "matrix_stores.h"
#include "rows.h"
#include "vectormatrix.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ORBITREL_VECTORMATRIX_AVX_PRODUCT 1
#include <immintrin.h>
#endif

namespace vectormatrix_product {

/// a times b, the four columns of a row side by side.
inline cMatrix3 rows(const cMatrix3& a, const cMatrix3& b) noexcept {
    using namespace vectormatrix_rows;
    const Row b0 = load(b.elements), b1 = load(b.elements + 4), b2 = load(b.elements + 8),
              b3 = load(b.elements + 12);
    cMatrix3 c;
    for (int r = 0; r < 3; r++) {
        const float* f = a.elements + 4 * r;
        Row sum = row(f[0], f[0], f[0], f[0]) * b0 + row(0, 0, 0, 0);
        sum = row(f[1], f[1], f[1], f[1]) * b1 + sum;
        sum = row(f[2], f[2], f[2], f[2]) * b2 + sum;
        sum = row(f[3], f[3], f[3], f[3]) * b3 + sum;
        store(c.elements + 4 * r, sum);
    }
    store(c.elements + 12, row(0, 0, 0, 1));
    return c;
}

#ifdef ORBITREL_VECTORMATRIX_AVX_PRODUCT
/// Whether this CPU and its operating system run AVX.
inline bool hasAvx() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

/// a times b: rows 0 and 1 in one 32-byte register with b's rows in both halves, row 2 in a
/// 16-byte one, each of its elements loaded as a broadcast. For CPUs with AVX only.
__attribute__((target("avx"))) inline void avxSums(const cMatrix3& a, const cMatrix3& b,
                                                   __m256& s01, __m128& s2) noexcept {
    const __m256 b0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.elements)),
                 b1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.elements + 4)),
                 b2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.elements + 8)),
                 b3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.elements + 12));
    const __m256 a01 = _mm256_loadu_ps(a.elements);
    const __m256 zero = _mm256_setzero_ps();
    s01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(a01, 0x00), b0), zero);
    s2 = _mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(a.elements + 8), _mm256_castps256_ps128(b0)),
                    _mm256_castps256_ps128(zero));
    s01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(a01, 0x55), b1), s01);
    s2 = _mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(a.elements + 9), _mm256_castps256_ps128(b1)), s2);
    s01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(a01, 0xaa), b2), s01);
    s2 = _mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(a.elements + 10), _mm256_castps256_ps128(b2)), s2);
    s01 = _mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(a01, 0xff), b3), s01);
    s2 = _mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(a.elements + 11), _mm256_castps256_ps128(b3)), s2);
}

/// a times b by avxSums, stored in three stores. For CPUs with AVX only.
__attribute__((target("avx"))) inline cMatrix3 avxRows(const cMatrix3& a,
                                                       const cMatrix3& b) noexcept {
    __m256 s01;
    __m128 s2;
    avxSums(a, b, s01, s2);
    cMatrix3 c;
    _mm256_storeu_ps(c.elements, s01);
    _mm_storeu_ps(c.elements + 8, s2);
    _mm_storeu_ps(c.elements + 12, _mm_set_ps(1, 0, 0, 0));
    return c;
}

#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
/// a times b by avxSums, in one 64-byte store. For CPUs with AVX-512 only.
__attribute__((target("avx512f"))) inline cMatrix3 avxWhole(const cMatrix3& a,
                                                            const cMatrix3& b) noexcept {
    __m256 s01;
    __m128 s2;
    avxSums(a, b, s01, s2);
    return vectormatrix_stores::whole(s01, _mm256_set_m128(_mm_set_ps(1, 0, 0, 0), s2));
}

/// a times b by avxSums, in two 32-byte stores. For CPUs with AVX only.
__attribute__((target("avx"))) inline cMatrix3 avxHalves(const cMatrix3& a,
                                                         const cMatrix3& b) noexcept {
    __m256 s01;
    __m128 s2;
    avxSums(a, b, s01, s2);
    return vectormatrix_stores::halves(s01, _mm256_set_m128(_mm_set_ps(1, 0, 0, 0), s2));
}
#endif
#endif

}  // namespace vectormatrix_product

#endif
