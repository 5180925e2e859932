// SPDX-License-Identifier: MIT
// Checks rotation() and the cSpin constructors bit for bit against their plain formulas: the
// runtime's double sin and cos of every float angle (or of an evenly spread subset), and random
// spins whose angles and axes run across all magnitudes, the specials and the angles whose sine
// or cosine lies next to a float rounding midpoint.
//
//     orbitrel_rotation_exactness [--quick] [--threads N] [--spins N]
//
// By default every one of the 2^32 float angles is tried, about half a minute on eight threads;
// --quick tries 2^20 of them spread over all magnitudes plus one dense window.
#include "exactness.h"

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
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The plain form of the constructor: normalizing its axis in place.
cVector3 plainAxis(cVector3 axis) {
    axis.normalize();
    return axis;
}

bool sameBits(const void* a, const void* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// The same numbers, any two NaNs alike: a computed NaN's sign is not part of the rules.
bool same(const cVector3& a, const cVector3& b) {
    return sameNumbers(&a.x, &b.x, 3);
}

bool same(const cMatrix3& a, const cMatrix3& b) {
    return sameNumbers(a.elements, b.elements, 16);
}

struct Tally {
    std::atomic<uint64_t> tried{0}, differ{0};
    std::mutex printing;

    void report(const std::string& what) {
        differ++;
        std::lock_guard<std::mutex> lock(printing);
        if (differ <= 10) std::fprintf(stderr, "differs: %s\n", what.c_str());
    }
};

std::string describe(float angle, const cVector3& axis) {
    char text[160];
    std::snprintf(text, sizeof text, "angle %a about (%a, %a, %a)", double(angle), double(axis.x),
                  double(axis.y), double(axis.z));
    return text;
}

// Whether the rotations of the entry points that callers built for AVX-512 and for AVX reach
// (where this CPU runs them) equal want: the 64-byte form computes its sine and cosine with
// fused multiply-adds.
bool wideFormsEqual(const cSpin& spin, const cMatrix3& want) {
#ifdef ORBITREL_VECTORMATRIX_WIDE_STORES
    static const bool avx512 = vectormatrix_stores::hasAvx512(),
                      avx = __builtin_cpu_supports("avx");
    if (avx512) {
        const cMatrix3 w = vectormatrix_stores::wholeRotation(spin);
        if (!same(w, want)) return false;
    }
    if (avx) {
        const cMatrix3 h = vectormatrix_stores::halvesRotation(spin);
        if (!same(h, want)) return false;
    }
#else
    (void)spin;
    (void)want;
#endif
    return true;
}

// The spin from an angle and an axis, and the one from a rotation vector, against the plain
// forms; then their rotations.
void checkSpin(float angle, const cVector3& axis, Tally& tally) {
    tally.tried++;
    const cSpin spin(angle, axis);
    const cVector3 want = plainAxis(axis), got = spin.getAxis();
    const float gotAngle = spin.getAngle();
    if (!same(want, got) || !sameBits(&gotAngle, &angle, sizeof angle)) {
        tally.report("cSpin(angle, axis): " + describe(angle, axis));
        return;
    }
    const cMatrix3 r = rotation(spin), p = plainRotation(angle, want);
    if (!same(r, p) || !wideFormsEqual(spin, p)) {
        tally.report("rotation: " + describe(angle, axis));
        return;
    }
    const cSpin fromVector(axis);
    const float length = axis.magnitude();
    const cVector3 vectorAxis = fromVector.getAxis();
    const float vectorAngle = fromVector.getAngle();
    if (!same(vectorAxis, want) || !sameNumbers(&vectorAngle, &length, 1)) {
        tally.report("cSpin(v): " + describe(0, axis));
    }
}

// rotation about z shows the rounded cosine and sine as elements 0 and 4; the whole matrix is
// compared.
void checkAngle(float angle, Tally& tally) {
    tally.tried++;
    const cSpin spin(angle, cVector3(0, 0, 1));
    const cMatrix3 r = rotation(spin);
    const cMatrix3 p = plainRotation(angle, cVector3(0, 0, 1));
    if (!same(r, p) || !wideFormsEqual(spin, p)) {
        tally.report("sine or cosine: " + describe(angle, cVector3(0, 0, 1)));
    }
}

// Every angle whose bits are first + i * stride for i below count, split over the threads.
void sweepAngles(uint64_t first, uint64_t stride, uint64_t count, int threads, Tally& tally) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([=, &tally] {
            for (uint64_t i = uint64_t(t); i < count; i += uint64_t(threads)) {
                checkAngle(floatFromBits(uint32_t(first + i * stride)), tally);
            }
        });
    }
    for (std::thread& w : workers) w.join();
}

// Angles: a quarter of any magnitude, a quarter within a few turns, a quarter close to a
// multiple of pi/2, a quarter whose sine or cosine lies close to a float rounding midpoint.
float anyAngle(std::mt19937_64& rng) {
    std::uniform_real_distribution<float> turns(-20, 20);
    switch (rng() % 4) {
        case 0:
            return anyFloat(rng);
        case 1:
            return turns(rng);
        case 2: {
            const double k = std::round(turns(rng) * 2);
            float a = static_cast<float>(k * 1.5707963267948966);
            for (uint64_t steps = rng() % 8; steps > 0; steps--) {
                a = std::nextafter(a, rng() % 2 ? INFINITY : -INFINITY);
            }
            return a;
        }
        default: {
            // Walk up from a random angle to the first whose sine or cosine has its 29 extra
            // bits within 2^16 of halfway.
            float a = turns(rng);
            for (int i = 0; i < 1 << 20; i++) {
                for (double v : {std::sin(double(a)), std::cos(double(a))}) {
                    uint64_t bits;
                    std::memcpy(&bits, &v, sizeof bits);
                    const int64_t below = int64_t(bits & ((uint64_t(1) << 29) - 1));
                    if (std::llabs(below - (int64_t(1) << 28)) < (int64_t(1) << 16)) return a;
                }
                a = std::nextafter(a, INFINITY);
            }
            return a;
        }
    }
}

// Axes: any magnitude per component, unit-ish, tiny (below the zero tolerance), huge (beyond
// float's squared range), with specials.
cVector3 anyAxis(std::mt19937_64& rng) {
    std::uniform_real_distribution<float> unit(-1, 1);
    const float scales[] = {1.0f, 1e-6f, 1e-20f, 1e20f, 3e38f};
    switch (rng() % 3) {
        case 0:
            return cVector3(anyFloat(rng), anyFloat(rng), anyFloat(rng));
        default: {
            const float s = scales[rng() % 5];
            return cVector3(unit(rng) * s, unit(rng) * s, unit(rng) * s);
        }
    }
}

void randomSpins(uint64_t count, int threads, Tally& tally) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([=, &tally] {
            std::mt19937_64 rng(0x5eed + uint64_t(t));
            for (uint64_t i = uint64_t(t); i < count; i += uint64_t(threads)) {
                checkSpin(anyAngle(rng), anyAxis(rng), tally);
            }
        });
    }
    for (std::thread& w : workers) w.join();
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int threads = 8;
    uint64_t spins = 10'000'000;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--quick") {
            quick = true;
            spins = 200'000;
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--spins" && i + 1 < argc) {
            spins = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--threads N] [--spins N]\n", argv[0]);
            return 2;
        }
    }

    Tally angles;
    if (quick) {
        // 2^20 angles 4096 bit patterns apart (an odd stride would do as well), and every float
        // in [1, 1.125), where many sines and cosines fall close to a midpoint.
        sweepAngles(1234, 4096, uint64_t(1) << 20, threads, angles);
        const uint32_t one = 0x3f800000u;
        sweepAngles(one, 1, uint64_t(1) << 20, threads, angles);
    } else {
        sweepAngles(0, 1, uint64_t(1) << 32, threads, angles);
    }
    std::printf("angles: %" PRIu64 " tried, %" PRIu64 " with a different sine, cosine or matrix\n",
                angles.tried.load(), angles.differ.load());

    Tally random;
    randomSpins(spins, threads, random);
    std::printf("random spins: %" PRIu64 " tried, %" PRIu64 " with a different axis or matrix\n",
                random.tried.load(), random.differ.load());
    return angles.differ == 0 && random.differ == 0 ? 0 : 1;
}
