// SPDX-License-Identifier: MIT
#include "randomizer.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

cRandomizer::cRandomizer() noexcept {
    setSeedFromClock();
}

cRandomizer::cRandomizer(uint32_t s) noexcept {
    setSeed(s);
}

uint32_t cRandomizer::setSeedFromClock() noexcept {
    const uint32_t s = static_cast<uint32_t>(std::time(nullptr));
    setSeed(s);
    return s;
}

void cRandomizer::setSeed(uint32_t s) noexcept {
    if (this == &shared) {
        __atomic_store_n(&seed, s, __ATOMIC_RELAXED);
        __atomic_store_n(&state, s, __ATOMIC_RELAXED);
    } else {
        seed = s;
        state = s;
    }
    std::srand(s);
}

static int32_t asSigned(uint32_t u) {
    // Two's complement reading without relying on an implementation-defined conversion.
    return u <= 0x7FFFFFFFu ? int32_t(u) : -int32_t(~u) - 1;
}

int32_t cRandomizer::randomInt(int32_t lo, int32_t hi) noexcept {
    if (lo == hi) return lo;
    if (lo > hi) {
        const int32_t t = lo;
        lo = hi;
        hi = t;
    }
    const uint32_t span = uint32_t(hi) - uint32_t(lo) + 1u;
    const uint32_t draw = nextDraw();
    // A span of 2^32 wraps to 0: every value is in range, and the draw is one of them.
    if (span == 0) return asSigned(draw);
    return asSigned(uint32_t(lo) + draw % span);
}

bool cRandomizer::randomBool(float p) noexcept {
    const uint32_t draw = nextDraw();
    if (p == 0.5f) return (draw & 1) != 0;
    return draw / 4294967296.0 < p;
}

float cRandomizer::randomReal(float lo, float hi) noexcept {
    const float span = hi - lo;
    // Finite bounds more than the largest float apart: the float span would be infinite and
    // every draw but the first infinite too.
    // The fraction is the float draw; its product with the float span is exact in double.
    const double f = randomFraction();
    if (std::isinf(span) && std::isfinite(lo) && std::isfinite(hi))
        return static_cast<float>(lo + f * (double(hi) - lo));
    return static_cast<float>(lo + f * span);
}

void cRandomizer::randomDiskPoint(float& x, float& y) noexcept {
    do {
        x = randomSignedFraction();
        y = randomSignedFraction();
    } while (double(x) * x + double(y) * y > 1.0);
}

void cRandomizer::randomCirclePoint(float& x, float& y) noexcept {
    const float angle = randomReal(0, 6.2831855f);
    x = static_cast<float>(std::cos(double(angle)));
    y = static_cast<float>(std::sin(double(angle)));
}

void cRandomizer::randomBallPoint(float& x, float& y, float& z) noexcept {
    do {
        x = randomSignedFraction();
        y = randomSignedFraction();
        z = randomSignedFraction();
    } while (double(x) * x + double(y) * y + double(z) * z > 1.0);
}

void cRandomizer::randomUnitVector(float& x, float& y, float& z) noexcept {
    float length = 0;
    while (length <= 0.001) {
        randomBallPoint(x, y, z);
        length = static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
    }
    x /= length;
    y /= length;
    z /= length;
}

float cRandomizer::mutateReal(float value, float lo, float hi, float strength) noexcept {
    if (strength == 1.0f) return randomReal(lo, hi);
    const float span = hi - lo;
    const float s = randomSignedFraction();
    float r = value + (s * strength) * span;
    if (r < lo) r = lo;
    if (r > hi) r = hi;
    return r;
}

int32_t cRandomizer::mutateInt(int32_t value, int32_t lo, int32_t hi, float strength) noexcept {
    if (strength == 1.0f) return randomInt(lo, hi);
    const float span = static_cast<float>(int64_t(hi) - int64_t(lo));
    const float s = randomSignedFraction();
    const float r = (s * strength) * span + static_cast<float>(value);
    // Clamp while real: converting a real outside int32 to an integer is undefined.
    double clamped = std::isnan(r) ? double(lo) : double(r);
    if (clamped < lo) clamped = lo;
    if (clamped > hi) clamped = hi;
    return static_cast<int32_t>(clamped);
}

cVector3 cRandomizer::randomCubePoint() noexcept {
    const float z = randomFraction();
    const float y = randomFraction();
    const float x = randomFraction();
    return cVector3(x, y, z);
}

cVector3 cRandomizer::mutateVector(cVector3 v, float strength) noexcept {
    if (strength == 1.0f) return randomCubePoint();
    const cVector3 c = randomCubePoint();
    return (1.0f - strength) * v + strength * c;
}

// Constant-initialized: seed and state are 1 before any code runs, so no thread can see it
// unmade; the first use only seeds the runtime's rand as cRandomizer(1) does. It has no
// destructor to run at exit.
cRandomizer cRandomizer::shared{SharedTag{}};

cRandomizer* cRandomizer::sharedRandomizer() noexcept {
    static const bool created = (std::srand(1), true);
    static_cast<void>(created);
    return &shared;
}

uint32_t cRandomizer::sharedDraw() noexcept {
    // Relaxed order is enough: the state is all the draws share, and every successful exchange
    // takes the latest state in its one order of changes, so no two draws take the same step.
    uint32_t before = __atomic_load_n(&shared.state, __ATOMIC_RELAXED);
    uint32_t a, b;
    do {
        a = after(before);
        b = after(a);
    } while (!__atomic_compare_exchange_n(&shared.state, &before, b, true, __ATOMIC_RELAXED,
                                          __ATOMIC_RELAXED));
    return joined(a, b);
}
