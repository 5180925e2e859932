// SPDX-License-Identifier: MIT
// Checks the matrix product, the rigid inverse and the identity, which store whole rows, bit for
// bit against the plain element-by-element formulas they replaced (kept below as they were), on
// random matrices: elements of any magnitude with the specials now and then, and rigid motions.
// The product is checked in each of its forms, the one this CPU gets and, beside it, the 16-byte
// rows and (where the CPU has AVX) the 32-byte ones; the transpose and the rotation matrices
// beside the product and the inverse; and the entry points that store each of them in two
// 32-byte halves (where the CPU has AVX) and whole (where it has AVX-512), as callers built for
// AVX and for AVX-512 get them.
// Every number must have the same bits; a NaN must come out where the plain formulas give one,
// and the NaNs whose sign or payload differ are counted apart.
//
//     orbitrel_matrix_exactness [--pairs N] [--threads N]
//
// By default ten million pairs of matrices.
#include "exactness.h"

#include <matrix_product.h>
#include <matrix_stores.h>
#include <vectormatrix.h>

#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace plain {

void identity(float* e) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) e[4 * r + c] = r == c ? 1.0f : 0.0f;
}

void product(const cMatrix3& a, const cMatrix3& b, float* c) {
    identity(c);
    for (int r = 0; r < 3; r++) {
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; k++) {
            const float f = a.elements[4 * r + k];
            for (int col = 0; col < 4; col++) sum[col] = f * b.elements[4 * k + col] + sum[col];
        }
        for (int col = 0; col < 4; col++) c[4 * r + col] = sum[col];
    }
}

void inverse(const cMatrix3& m, float* r) {
    identity(r);
    const float* e = m.elements;
    for (int row = 0; row < 3; row++) {
        float t = 0;
        for (int c = 0; c < 3; c++) {
            r[4 * row + c] = e[4 * c + row];
            t = t - e[4 * c + row] * e[4 * c + 3];
        }
        r[4 * row + 3] = t;
    }
}

void transpose(const cMatrix3& m, float* t) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t[4 * r + c] = m.elements[4 * c + r];
}

// The identity with the rotation by angle in the plane of axes i and j, turning i towards j.
void planeRotation(float angle, int i, int j, float* e) {
    identity(e);
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    e[4 * i + i] = c;
    e[4 * i + j] = -s;
    e[4 * j + i] = s;
    e[4 * j + j] = c;
}

// Rodrigues' form with the runtime's sine and cosine, the axis as stored.
void rotation(const cSpin& spin, float* e) {
    std::memcpy(e, plainRotation(spin.getAngle(), spin.getAxis()).elements, 16 * sizeof(float));
}

}  // namespace plain

namespace {

cMatrix3 anyMatrix(std::mt19937_64& rng) {
    if (rng() % 2) {
        std::uniform_real_distribution<float> d(-10, 10);
        cMatrix3 m = rotation(cSpin(d(rng), cVector3(d(rng), d(rng), d(rng))));
        m.translate(cVector3(d(rng), d(rng), d(rng)));
        return m;
    }
    std::uniform_real_distribution<float> d(-10, 10);
    cMatrix3 m;
    if (rng() % 2) {
        // Few values, so that zeros of both signs meet in the sums, and products overflow and
        // fall into the subnormals.
        static const float few[] = {
            0.0f,     -0.0f,  1.0f,  -1.0f,   std::numeric_limits<float>::denorm_min(),
            -FLT_MIN, 1e-30f, 3e30f, FLT_MAX, -FLT_MAX};
        for (float& e : m.elements) e = few[rng() % (sizeof few / sizeof few[0])];
        return m;
    }
    for (float& e : m.elements) e = rng() % 2 ? d(rng) : anyFloat(rng);
    return m;
}

bool same(const float* a, const float* b) {
    return std::memcmp(a, b, 16 * sizeof(float)) == 0;
}

struct Count {
    std::atomic<uint64_t> numbers{0}, nans{0};

    void compare(const float* got, const float* want) {
        if (same(got, want)) return;
        if (sameNumbers(got, want, 16)) {
            nans++;
        } else {
            numbers++;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    uint64_t pairs = 10'000'000;
    int threads = 8;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--pairs" && i + 1 < argc) {
            pairs = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--pairs N] [--threads N]\n", argv[0]);
            return 2;
        }
    }
    float id[16];
    plain::identity(id);
    int differ = same(cMatrix3().elements, id) ? 0 : 1;
    Count products, inverses, transposes, rotations, stores;
#ifdef ORBITREL_VECTORMATRIX_AVX_PRODUCT
    const bool avx = vectormatrix_product::hasAvx();
#else
    const bool avx = false;
#endif
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
    const bool avx512 = vectormatrix_stores::hasAvx512();
#else
    const bool avx512 = false;
#endif
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            std::mt19937_64 rng(0x3a7 + uint64_t(t));
            for (uint64_t i = uint64_t(t); i < pairs; i += uint64_t(threads)) {
                const cMatrix3 a = anyMatrix(rng), b = anyMatrix(rng);
                float want[16];
                plain::product(a, b, want);
                cMatrix3 inPlace = a;
                inPlace *= b;
                products.compare((a * b).elements, want);
                products.compare(inPlace.elements, want);
                products.compare(vectormatrix_product::rows(a, b).elements, want);
#ifdef ORBITREL_VECTORMATRIX_AVX_PRODUCT
                if (avx) products.compare(vectormatrix_product::avxRows(a, b).elements, want);
#endif
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
                using namespace vectormatrix_stores;
                if (avx) {
                    products.compare(vectormatrix_product::avxHalves(a, b).elements, want);
                    products.compare(halvesProduct(a, b).elements, want);
                }
                if (avx512) {
                    products.compare(vectormatrix_product::avxWhole(a, b).elements, want);
                    products.compare(wholeProduct(a, b).elements, want);
                }
#endif
                plain::inverse(a, want);
                inverses.compare(a.inverse().elements, want);
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
                if (avx) inverses.compare(halvesInverse(a).elements, want);
                if (avx512) inverses.compare(wholeInverse(a).elements, want);
#endif
                plain::transpose(a, want);
                transposes.compare(a.transpose().elements, want);
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
                if (avx) transposes.compare(halvesTranspose(a).elements, want);
                if (avx512) transposes.compare(wholeTranspose(a).elements, want);
#endif
                // Every way a result leaves the library, on any 16 floats.
                vectormatrix_stores::Rows rows;
                for (int r = 0; r < 4; r++)
                    rows.row[r] = vectormatrix_rows::load(a.elements + 4 * r);
                stores.compare(vectormatrix_stores::inRows(rows).elements, a.elements);
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
                if (avx) stores.compare(halves(rows).elements, a.elements);
                if (avx512) stores.compare(whole(rows).elements, a.elements);
#endif
                // Rotations by angles of every magnitude, about axes of any kind.
                const float angle = i % 4 == 0 ? anyFloat(rng) : b.elements[i % 16];
                const cSpin spin(angle, cVector3(b.elements[0], b.elements[5], b.elements[10]));
                const cMatrix3 xs = xRotation(angle), ys = yRotation(angle), zs = zRotation(angle),
                               spun = rotation(spin);
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
                const cMatrix3 xh = avx ? halvesXRotation(angle) : xs,
                               yh = avx ? halvesYRotation(angle) : ys,
                               zh = avx ? halvesZRotation(angle) : zs,
                               spunHalves = avx ? halvesRotation(spin) : spun;
                const cMatrix3 xw = avx512 ? wholeXRotation(angle) : xs,
                               yw = avx512 ? wholeYRotation(angle) : ys,
                               zw = avx512 ? wholeZRotation(angle) : zs,
                               spunWhole = avx512 ? wholeRotation(spin) : spun;
                const cMatrix3* forms[][4] = {{&xs, &ys, &zs, &spun},
                                              {&xh, &yh, &zh, &spunHalves},
                                              {&xw, &yw, &zw, &spunWhole}};
                // The same rotation between two directions, in halves and whole.
                const cVector3 from(a.elements[0], a.elements[1], a.elements[2]),
                    to(b.elements[4], b.elements[5], b.elements[6]);
                const cMatrix3 between = rotationBetween(from, to);
                if (avx) stores.compare(halvesRotationBetween(from, to).elements, between.elements);
                if (avx512)
                    stores.compare(wholeRotationBetween(from, to).elements, between.elements);
#else
                const cMatrix3* forms[][4] = {{&xs, &ys, &zs, &spun}};
#endif
                for (const auto& form : forms) {
                    plain::planeRotation(angle, 1, 2, want);
                    rotations.compare(form[0]->elements, want);
                    plain::planeRotation(angle, 2, 0, want);
                    rotations.compare(form[1]->elements, want);
                    plain::planeRotation(angle, 0, 1, want);
                    rotations.compare(form[2]->elements, want);
                    plain::rotation(spin, want);
                    rotations.compare(form[3]->elements, want);
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    std::printf("product forms: %s; stores: %s; ",
                avx512 ? "16-byte rows, AVX, AVX halves and AVX-512"
                : avx  ? "16-byte rows, AVX and AVX halves"
                       : "16-byte rows",
                avx512 ? "16-byte rows, AVX halves and AVX-512"
                : avx  ? "16-byte rows and AVX halves"
                       : "16-byte rows");
    std::printf("identity: %s; %" PRIu64 " pairs: %" PRIu64 " products, %" PRIu64
                " inverses, %" PRIu64 " transposes, %" PRIu64 " rotations and %" PRIu64
                " stores with a different number; %" PRIu64 " products, %" PRIu64
                " inverses and %" PRIu64 " rotations with another NaN in the same place\n",
                differ ? "differs" : "same", pairs, products.numbers.load(),
                inverses.numbers.load(), transposes.numbers.load(), rotations.numbers.load(),
                stores.numbers.load(), products.nans.load(), inverses.nans.load(),
                rotations.nans.load());
    const bool exact = products.numbers == 0 && inverses.numbers == 0 && transposes.numbers == 0 &&
                       rotations.numbers == 0 && stores.numbers == 0 && transposes.nans == 0 &&
                       stores.nans == 0;
    return differ == 0 && exact ? 0 : 1;
}
