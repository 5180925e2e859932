// SPDX-License-Identifier: MIT
// cRandomizer: a seeded 32-bit linear congruential generator and the draws built on it.
//
// One step of the rule is state = state * 214013 + 2531011 (mod 2^32). Every draw takes two
// steps and joins the upper halves of the two new states: the first step's upper 16 bits become
// the draw's upper half, the second's its lower half. All state arithmetic is unsigned 32-bit,
// so a seed gives the same sequence on every machine. Real draws divide a draw by 2^32 exactly in
// double and round once to float, so a float result can equal the upper bound of its range.
/// \file
/// cRandomizer, the library's seeded random generator.
#ifndef ORBITREL_RANDOMIZER_H
#define ORBITREL_RANDOMIZER_H

#include <vectormatrix.h>

#include <cstdint>

/// The seeded generator and its draws; the same seed gives the same sequence everywhere.
///
/// Across threads, as glibc's random_r and rand: an instance of your own has no lock and is for
/// one thread at a time (or guard it yourself); the shared instance, sharedRandomizer(), may be
/// drawn from and seeded by any number of threads at once. Each of its draws then takes one
/// distinct step pair of its one sequence, so that a single thread sees exactly the sequence of
/// seed 1; an operation of several draws (a ball point, a cube point, a mutation) may
/// interleave with other threads' draws. Its fields, a copy of it and an assignment to it are
/// plain: safe only while no other thread draws from it.
class VECTORMATRIX_API cRandomizer {
  public:
    uint32_t seed;   ///< The value last seeded with; draws do not change it.
    uint32_t state;  ///< Advances two steps per draw.

    /// Seeded from the calendar time in whole seconds.
    cRandomizer() noexcept;
    /// Seeded with seed (see setSeed).
    explicit cRandomizer(uint32_t seed) noexcept;

    /// Seeds from the calendar time in whole seconds (its low 32 bits) and returns that seed.
    uint32_t setSeedFromClock() noexcept;
    /// Restarts the sequence at s; also seeds the C runtime's rand() with s.
    void setSeed(uint32_t s) noexcept;

    /// The raw 32-bit draw.
    uint32_t randomUnsigned() noexcept { return nextDraw(); }
    /// A draw modulo n; 0 without drawing when n is 0.
    uint32_t randomBelow(uint32_t n) noexcept { return n == 0 ? 0 : nextDraw() % n; }
    /// Between the bounds, both included, in either order; lo without drawing when they are
    /// equal. Over the whole int32 range the draw itself, read as a signed value.
    int32_t randomInt(int32_t lo, int32_t hi) noexcept;
    /// True with probability p; p == 0.5 exactly tests the draw's lowest bit.
    bool randomBool(float p) noexcept;
    /// The draw's low 8 bits.
    uint8_t randomByte() noexcept { return static_cast<uint8_t>(nextDraw() & 0xFF); }
    /// The draw's low 16 bits modulo n; 0 without drawing when n is 0.
    uint16_t randomShort(uint16_t n) noexcept {
        return n == 0 ? 0 : static_cast<uint16_t>((nextDraw() & 0xFFFF) % n);
    }

    /// In [0, 1); as a float it can round up to 1.
    float randomFraction() noexcept { return vectormatrix_detail::rounded(nextQuotient()); }
    /// +1 when the draw's lowest bit is set, else -1.
    float randomSign() noexcept { return (nextDraw() & 1) ? 1.0f : -1.0f; }
    /// In [-1, 1), from the exact quotient.
    float randomSignedFraction() noexcept {
        return vectormatrix_detail::rounded(2 * nextQuotient() - 1.0);
    }
    /// lo + f (hi - lo) with f = randomFraction() and the span as a float; bounds are not
    /// reordered. Finite bounds whose
    /// span overflows float take the span in double.
    float randomReal(float lo, float hi) noexcept;

    /// A point of the unit disk (x^2 + y^2 <= 1), by rejection.
    void randomDiskPoint(float& x, float& y) noexcept;
    /// A point on the unit circle.
    void randomCirclePoint(float& x, float& y) noexcept;
    /// A point of the unit ball, by rejection; x, y and z are redrawn together.
    void randomBallPoint(float& x, float& y, float& z) noexcept;
    /// A unit vector: a ball point longer than 0.001, divided by its length.
    void randomUnitVector(float& x, float& y, float& z) noexcept;

    /// value moved by up to strength times the range's width, clamped into [lo, hi];
    /// strength 1 is a fresh randomReal(lo, hi).
    float mutateReal(float value, float lo, float hi, float strength) noexcept;
    /// The same for integers; the sum is clamped while it is still real, then truncated.
    int32_t mutateInt(int32_t value, int32_t lo, int32_t hi, float strength) noexcept;

    /// Components in [0, 1), drawn z first, then y, then x.
    cVector3 randomCubePoint() noexcept;
    /// (1 - strength) v + strength c for a cube point c; strength 1 is the cube point itself.
    cVector3 mutateVector(cVector3 v, float strength) noexcept;

    /// The process-wide generator, created with seed 1 on first use (safe from any thread) and
    /// never freed; its draws and seeding are safe from several threads at once.
    static cRandomizer* sharedRandomizer() noexcept;

  private:
    struct SharedTag {};
    constexpr explicit cRandomizer(SharedTag) noexcept : seed(1), state(1) {}
    // The shared instance, in static storage rather than behind a pointer: a draw tells it from
    // any other instance by one comparison with a link-time address, which the compiler drops
    // for an instance of its own on the stack or in a variable.
    static cRandomizer shared;
    /// A draw of the shared instance, by an atomic compare-and-swap on state.
    static uint32_t sharedDraw() noexcept;

    static constexpr uint32_t after(uint32_t s) noexcept { return s * 214013u + 2531011u; }
    /// The draw of the step pair a, b: a's upper half, then b's.
    static constexpr uint32_t joined(uint32_t a, uint32_t b) noexcept {
        return (a & 0xFFFF0000u) | (b >> 16);
    }
    uint32_t nextDraw() noexcept {
        if (this == &shared) return sharedDraw();
        const uint32_t a = state = after(state);
        const uint32_t b = state = after(state);
        return joined(a, b);
    }
    /// The draw over 2^32: exact in double, in [0, 1 - 2^-32].
    double nextQuotient() noexcept { return nextDraw() / 4294967296.0; }
};

#endif
