// SPDX-License-Identifier: MIT
#include <randomizer.h>

#include "support/lcg_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Checks cRandomizer against fixed numbers and against ReferenceLcg, a second generator run in
// step from the same seed. The usual path is to seed both, call an operation, apply its formula to
// the reference's draw or quotient and compare exactly, so the order and number of draws matter as
// much as the values. Tests that need a rare draw write state directly instead of seeding. The
// last three tests use the one shared instance, whose state carries over between them, so they
// depend on running in the order written.
TEST(RandomizerTest, KnownDrawsFromSeedOne) {
    cRandomizer r(1);
    EXPECT_EQ(r.seed, 1u);
    // One draw takes two steps of state * 214013 + 2531011 modulo 2^32 and joins their upper
    // halves. From 1 the steps give 2745024, upper half 41, and 3357800067, upper half 51235, so
    // the draw is 41 * 65536 + 51235 = 2738211 and the state left is the second step's value.
    EXPECT_EQ(r.randomUnsigned(), 2738211u);
    EXPECT_EQ(r.state, 3357800067u);
    for (uint32_t want : {415164292u, 3403758956u, 752251566u, 1767038864u})
        EXPECT_EQ(r.randomUnsigned(), want);
    EXPECT_EQ(r.seed, 1u) << "draws leave the seed alone";
}

TEST(RandomizerTest, MatchesTheReferenceRuleFromSeveralSeeds) {
    // Zero is a usable seed because the step adds a constant. The last two have the top bit set,
    // which would show up signed arithmetic.
    for (uint32_t seed : {0u, 1u, 42u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        cRandomizer r(seed);
        ReferenceLcg ref(seed);
        for (int i = 0; i < 1000; i++) ASSERT_EQ(r.randomUnsigned(), ref.draw()) << "draw " << i;
    }
}

TEST(RandomizerTest, RandomIntKnownAnswersAndBounds) {
    cRandomizer a(1), b(1);
    // The span counts both bounds, 14 values: 2738211 % 14 is 7 and gives 2 + 7 = 9, then
    // 415164292 % 14 is 4 and gives 6.
    for (int want : {9, 6, 12, 12, 12}) {
        EXPECT_EQ(a.randomInt(2, 15), want);
        EXPECT_EQ(b.randomInt(15, 2), want) << "reversed bounds are exchanged";
    }

    // Spans beyond the largest signed value stay between the bounds.
    cRandomizer c(7);
    ReferenceLcg ref(7);
    for (int i = 0; i < 1000; i++) {
        const int32_t v = c.randomInt(-2000000000, 2000000000);
        const int64_t want = -2000000000 + int64_t(ref.draw() % 4000000001u);
        ASSERT_EQ(v, want);
    }

    // The whole range: one draw, read as a signed value.
    cRandomizer d(1);
    // Here hi - lo + 1 is 2^32, which wraps to 0 in 32 bits and cannot serve as a modulus. The
    // draw is not offset by the lower bound either: the third one comes out as 3403758956 - 2^32 =
    // -891208340.
    EXPECT_EQ(d.randomInt(INT32_MIN, INT32_MAX), 2738211);
    EXPECT_EQ(d.randomInt(INT32_MAX, INT32_MIN), 415164292);
    EXPECT_EQ(d.randomInt(INT32_MIN, INT32_MAX), int32_t(int64_t(3403758956u) - 4294967296));
}

TEST(RandomizerTest, FirstCallsOnSeedOne) {
    // A fresh generator each time, so each call starts from the draw 2738211 = 0x29C823. The byte
    // is its low 8 bits, 0x23 = 35. The short reduces only the low 16 bits, 51235, to 235, where
    // the whole draw would give 211.
    EXPECT_EQ(cRandomizer(1).randomByte(), 35);
    EXPECT_EQ(cRandomizer(1).randomShort(1000), 235);
    EXPECT_EQ(cRandomizer(1).randomBelow(10), 1u);
    EXPECT_TRUE(cRandomizer(1).randomBool(0.5f));
    EXPECT_EQ(cRandomizer(1).randomSign(), 1.0f);

    // The first draw goes to z, then y, then x: 2738211 / 2^32 is about 0.0006375, the z expected
    // below.
    const cVector3 cube = cRandomizer(1).randomCubePoint();
    EXPECT_NEAR(cube.x, 0.7924994, 1e-7);  // printed to 7 digits
    EXPECT_NEAR(cube.y, 0.0966630, 1e-7);
    EXPECT_NEAR(cube.z, 0.0006375, 1e-7);
}

// Every operation against the reference draws and the stated formulas, from a few seeds.
TEST(RandomizerTest, EveryOperationBitExact) {
    for (uint32_t seed : {1u, 2u, 12345u, 0xDEADBEEFu}) {
        SCOPED_TRACE(seed);
        ReferenceLcg ref(seed);
        cRandomizer r(seed);
        // The reference and r have to advance through the same operations in the same order; one
        // added to a single side shifts every comparison after it.
        const uint32_t d1 = ref.draw();
        EXPECT_EQ(r.randomBelow(97), d1 % 97);
        const uint32_t d2 = ref.draw();
        EXPECT_EQ(r.randomByte(), d2 & 0xFF);
        const uint32_t d3 = ref.draw();
        EXPECT_EQ(r.randomShort(50000), (d3 & 0xFFFF) % 50000);
        const double q4 = ref.quotient();
        EXPECT_EQ(r.randomFraction(), float(q4));
        const double q5 = ref.quotient();
        EXPECT_EQ(r.randomSignedFraction(), float(2 * q5 - 1));
        const double q6 = ref.quotient();
        // The fraction is rounded to float before it is scaled, the sum is taken in double, and
        // only the result is rounded again.
        EXPECT_EQ(r.randomReal(-3.5f, 7.25f), float(-3.5 + double(float(q6)) * 10.75f));
        const uint32_t d7 = ref.draw();
        EXPECT_EQ(r.randomSign(), d7 & 1 ? 1.0f : -1.0f);
        const double q8 = ref.quotient();
        EXPECT_EQ(r.randomBool(0.3f), q8 < double(0.3f));
        // At exactly 0.5 the low bit decides, not the quotient used for 0.3 above. An odd draw
        // above 2^31 is therefore true although its quotient exceeds one half.
        const uint32_t d9 = ref.draw();
        EXPECT_EQ(r.randomBool(0.5f), (d9 & 1) == 1);

        float x, y;
        r.randomCirclePoint(x, y);
        const float angle = float(0.0 + double(float(ref.quotient())) * 6.2831855f);
        EXPECT_EQ(x, float(std::cos(double(angle))));
        EXPECT_EQ(y, float(std::sin(double(angle))));

        const float s = float(2 * ref.quotient() - 1);
        // The change is signed fraction * strength * range, with 2.0 being 1 - (-1). The grouping
        // matters, as float products are not associative and the comparison is exact.
        EXPECT_EQ(r.mutateReal(0.25f, -1, 1, 0.1f),
                  std::min(1.0f, std::max(-1.0f, 0.25f + (s * 0.1f) * 2.0f)));
        const float si = float(2 * ref.quotient() - 1);
        const float ri = (si * 0.5f) * 100.0f + 50.0f;
        // With the bound as first argument, std::max gives 0 when ri is not a number, the result
        // MutationsStayInRange expects of mutateInt. The clamp comes before the conversion, which
        // drops the fraction: 72.9 becomes 72.
        EXPECT_EQ(r.mutateInt(50, 0, 100, 0.5f), int32_t(std::min(100.0f, std::max(0.0f, ri))));

        // Declarators are evaluated left to right, so z takes the first of the three draws, as in
        // randomCubePoint; as arguments of one function call their order would be unspecified.
        const float cz = float(ref.quotient()), cy = float(ref.quotient()),
                    cx = float(ref.quotient());
        const cVector3 v = r.mutateVector(cVector3(1, 2, 3), 0.25f);
        EXPECT_EQ(v.x, 0.75f * 1 + 0.25f * cx);
        EXPECT_EQ(v.y, 0.75f * 2 + 0.25f * cy);
        EXPECT_EQ(v.z, 0.75f * 3 + 0.25f * cz);

        EXPECT_EQ(r.state, uint32_t(ref.state));
    }
}

TEST(RandomizerTest, DrawCounts) {
    struct Case {
        const char* name;
        std::function<void(cRandomizer&)> op;
        int draws;
    };
    // The randomCirclePoint entry captures these by reference, so they have to outlive the table.
    float x, y;
    // A limit of 0 or equal bounds leave nothing to choose and take no draw, while randomBool
    // draws even when its outcome is certain. One draw more or less would shift everything a seed
    // gives afterwards.
    const Case cases[] = {
        {"randomUnsigned", [](cRandomizer& r) { r.randomUnsigned(); }, 1},
        {"randomBelow(0)", [](cRandomizer& r) { r.randomBelow(0); }, 0},
        {"randomBelow(5)", [](cRandomizer& r) { r.randomBelow(5); }, 1},
        {"randomInt(7, 7)", [](cRandomizer& r) { r.randomInt(7, 7); }, 0},
        {"randomInt(1, 7)", [](cRandomizer& r) { r.randomInt(1, 7); }, 1},
        {"randomBool(0)", [](cRandomizer& r) { EXPECT_FALSE(r.randomBool(0)); }, 1},
        {"randomBool(1)", [](cRandomizer& r) { EXPECT_TRUE(r.randomBool(1)); }, 1},
        {"randomBool(-2)", [](cRandomizer& r) { EXPECT_FALSE(r.randomBool(-2)); }, 1},
        {"randomBool(2)", [](cRandomizer& r) { EXPECT_TRUE(r.randomBool(2)); }, 1},
        {"randomByte", [](cRandomizer& r) { r.randomByte(); }, 1},
        {"randomShort(0)", [](cRandomizer& r) { r.randomShort(0); }, 0},
        {"randomShort(9)", [](cRandomizer& r) { r.randomShort(9); }, 1},
        {"randomFraction", [](cRandomizer& r) { r.randomFraction(); }, 1},
        {"randomSign", [](cRandomizer& r) { r.randomSign(); }, 1},
        {"randomSignedFraction", [](cRandomizer& r) { r.randomSignedFraction(); }, 1},
        {"randomReal", [](cRandomizer& r) { r.randomReal(1, 2); }, 1},
        {"randomCirclePoint", [&](cRandomizer& r) { r.randomCirclePoint(x, y); }, 1},
        {"mutateReal", [](cRandomizer& r) { EXPECT_EQ(r.mutateReal(5, 0, 1, 0), 1.0f); }, 1},
        {"mutateReal(1)", [](cRandomizer& r) { r.mutateReal(5, 0, 1, 1); }, 1},
        {"mutateInt", [](cRandomizer& r) { EXPECT_EQ(r.mutateInt(-5, 0, 9, 0), 0); }, 1},
        {"mutateInt(1) equal bounds", [](cRandomizer& r) { r.mutateInt(3, 4, 4, 1); }, 0},
        {"randomCubePoint", [](cRandomizer& r) { r.randomCubePoint(); }, 3},
        {"mutateVector", [](cRandomizer& r) { r.mutateVector(cVector3(), 0.5f); }, 3},
        {"mutateVector(1)", [](cRandomizer& r) { r.mutateVector(cVector3(), 1); }, 3},
        {"setSeed", [](cRandomizer& r) { r.setSeed(r.state); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed : {1u, 99u, 31337u}) {
            cRandomizer r(seed);
            c.op(r);
            // The state alone tells the count: from seed 1 it is 3357800067 after one draw and
            // still 1 after none.
            EXPECT_EQ(r.state, ReferenceLcg(seed).stateAfter(c.draws));
        }
    }
}

TEST(RandomizerTest, RejectionLoopsAcceptOnlyInsideTheirShape) {
    cRandomizer r(5);
    int extraDraws = 0;
    for (int i = 0; i < 2000; i++) {
        const uint32_t before = r.state;
        float x, y, z;
        r.randomDiskPoint(x, y);
        EXPECT_LE(double(x) * x + double(y) * y, 1.0);
        r.randomBallPoint(x, y, z);
        EXPECT_LE(double(x) * x + double(y) * y + double(z) * z, 1.0);
        r.randomUnitVector(x, y, z);
        EXPECT_NEAR(std::sqrt(double(x) * x + double(y) * y + double(z) * z), 1.0, 4e-7);
        // Disk 2, ball 3, unit vector 3 draws when nothing is rejected.
        ReferenceLcg ref(before);
        // Walks the reference from the earlier state until it meets r's, counting the draws taken.
        // The generator passes through all 2^32 states before repeating, so the first match is the
        // true count; the limit ends the walk if r left the sequence.
        int draws = 0;
        while (uint32_t(ref.state) != r.state && draws < 10000) ref.draw(), draws++;
        EXPECT_GE(draws, 8);
        extraDraws += draws - 8;
    }
    EXPECT_GT(extraDraws, 0) << "some attempts must have been rejected";
}

TEST(RandomizerTest, UnitVectorRedrawsBallPointsNoLongerThanAThousandth) {
    // A state whose first ball point is (-0.000533, 0.000289, 0.0000236), found by search.
    const uint32_t steered = 1486440013u;
    ReferenceLcg ref(steered);
    const float x0 = float(2 * ref.quotient() - 1), y0 = float(2 * ref.quotient() - 1),
                z0 = float(2 * ref.quotient() - 1);
    // About 0.00061: well inside the unit ball, so randomBallPoint accepts the point and only
    // randomUnitVector turns it down.
    const float shortLength = float(std::sqrt(double(x0) * x0 + double(y0) * y0 + double(z0) * z0));
    ASSERT_GT(shortLength, 0.0005f);
    ASSERT_LE(shortLength, 0.001f);

    cRandomizer fresh(0);
    fresh.state = steered;
    float bx, by, bz;
    fresh.randomBallPoint(bx, by, bz);
    ASSERT_EQ(bx, x0);
    fresh.randomBallPoint(bx, by, bz);  // the next accepted ball point
    const float length = float(std::sqrt(double(bx) * bx + double(by) * by + double(bz) * bz));

    cRandomizer r(0);
    r.state = steered;
    float x, y, z;
    r.randomUnitVector(x, y, z);
    EXPECT_EQ(r.state, fresh.state) << "the short point is drawn again";
    // Exact equality rests on the same roundings: the length goes to float first, then each
    // component is divided once.
    EXPECT_EQ(x, bx / length);
    EXPECT_EQ(y, by / length);
    EXPECT_EQ(z, bz / length);

    // Just above the bound, (-0.00107, -0.00002, -0.00025) of length 0.0011 is kept.
    cRandomizer kept(0);
    kept.state = 3177229795u;
    ReferenceLcg three(kept.state);
    const float kx = float(2 * three.quotient() - 1), ky = float(2 * three.quotient() - 1),
                kz = float(2 * three.quotient() - 1);
    const float keptLength = float(std::sqrt(double(kx) * kx + double(ky) * ky + double(kz) * kz));
    ASSERT_GT(keptLength, 0.001f);
    ASSERT_LT(keptLength, 0.0011f);
    kept.randomUnitVector(x, y, z);
    // Equal states after three reference quotients mean that the first attempt was taken.
    EXPECT_EQ(kept.state, uint32_t(three.state));
    EXPECT_EQ(x, kx / keptLength);
    EXPECT_EQ(y, ky / keptLength);
    EXPECT_EQ(z, kz / keptLength);
}

TEST(RandomizerTest, RandomRealScalesTheFloatFraction) {
    // The float fraction, not the exact quotient, times the span: the two differ now and then.
    ReferenceLcg ref(5);
    cRandomizer r(5);
    // Both values and their sum 7.25 are exact in binary, so hi - lo gives the span back without
    // error.
    const float lo = -3.5f, span = 10.75f;
    int differing = 0;
    for (int i = 0; i < 1000; i++) {
        SCOPED_TRACE(i);
        const double q = ref.quotient();
        const float want = float(lo + double(float(q)) * span);
        ASSERT_EQ(r.randomReal(lo, lo + span), want);
        // Counts the draws on which the two rules differ; without one, the test would pass under
        // either rule.
        differing += want != float(lo + q * span);
    }
    EXPECT_GT(differing, 0) << "no draw told the two rules apart";
}

TEST(RandomizerTest, RejectedDiskPointDrawsAgainXFirst) {
    // Find a seed whose first disk attempt lands outside, then check the second attempt is used.
    for (uint32_t seed = 1;; seed++) {
        ReferenceLcg ref(seed);
        const float x1 = float(2 * ref.quotient() - 1), y1 = float(2 * ref.quotient() - 1);
        // The seed wanted has its first point outside and its second inside. The disk covers pi/4
        // of the square, so about 0.215 * 0.785, or one seed in six, should qualify.
        if (double(x1) * x1 + double(y1) * y1 <= 1.0) continue;
        const float x2 = float(2 * ref.quotient() - 1), y2 = float(2 * ref.quotient() - 1);
        if (double(x2) * x2 + double(y2) * y2 > 1.0) continue;
        cRandomizer r(seed);
        float x, y;
        r.randomDiskPoint(x, y);
        EXPECT_EQ(x, x2);
        EXPECT_EQ(y, y2);
        return;
    }
}

TEST(RandomizerTest, FractionsCanRoundUpToTheirBound) {
    // Steer the state so that the next draw is at least 4294967168, whose quotient rounds to 1.
    const uint32_t inverse = 0xB9B33155u;  // 214013 * inverse == 1 (mod 2^32)
    ASSERT_EQ(214013u * inverse, 1u);
    for (uint32_t low = 0; low < 65536; low++) {
        // a is the state after the draw's first step and supplies the upper half, 0xFFFF; b is the
        // second step and supplies the lower. With at least 0xFF80 there, the draw is 0xFFFFFF80 =
        // 4294967168 or more.
        const uint32_t a = 0xFFFF0000u | low;
        const uint32_t b = a * 214013u + 2531011u;
        if ((b >> 16) < 0xFF80) continue;
        cRandomizer r(0);
        // Undoes one step, wrapping modulo 2^32: take off the increment, then multiply by the
        // inverse. The next draw's first step then lands on a.
        r.state = (a - 2531011u) * inverse;
        const uint32_t steered = r.state;
        EXPECT_EQ(r.randomFraction(), 1.0f);
        r.state = steered;
        EXPECT_EQ(r.randomReal(0, 1), 1.0f);
        r.state = steered;
        // 2q - 1 doubles the gap to 1 before the rounding to float, which keeps this draw below 1
        // where the plain fraction reached it.
        EXPECT_LT(r.randomSignedFraction(), 1.0f);
        return;
    }
    FAIL() << "no steering state found";
}

TEST(RandomizerTest, MutationsStayInRange) {
    cRandomizer a(3), b(3);
    // Both generators stand at the same draw, so at strength 1 only the draw and the bounds decide
    // the result.
    EXPECT_EQ(a.mutateReal(-100, 2, 4, 1), b.mutateReal(100, 2, 4, 1)) << "value is ignored";
    // Reversed bounds: raised to lo first, then lowered to hi, so hi wins.
    for (float value : {-10.0f, 3.0f, 10.0f}) EXPECT_EQ(a.mutateReal(value, 4, 2, 0.5f), 2.0f);
    for (int i = 0; i < 1000; i++) {
        const float v = a.mutateReal(3, 2, 4, 5);
        EXPECT_GE(v, 2);
        EXPECT_LE(v, 4);
    }

    // Sums far outside int32 are clamped before they become integers.
    struct Case {
        int32_t value, lo, hi;
        float strength;
    };
    // A strength of 1e30 over a range of 20 gives sums up to 2e31, and converting a float outside
    // int32 is undefined. INT32_MAX itself becomes 2147483648 as a float, one too large, so
    // clamping to the float bounds alone is not enough for the widest ranges.
    const Case cases[] = {{0, -10, 10, 1e30f},
                          {0, -10, 10, -1e30f},
                          {INT32_MAX, INT32_MIN, INT32_MAX, 0.5f},
                          {INT32_MIN, INT32_MIN, INT32_MAX, 0.5f},
                          {0, INT32_MIN, INT32_MAX, 3e9f},
                          {5, 0, 10, std::nanf("")},
                          {5, 0, 10, INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.value << " " << c.lo << " " << c.hi << " " << c.strength);
        for (int i = 0; i < 50; i++) {
            const int32_t v = a.mutateInt(c.value, c.lo, c.hi, c.strength);
            EXPECT_GE(v, c.lo);
            EXPECT_LE(v, c.hi);
        }
    }
    EXPECT_EQ(a.mutateInt(5, 0, 10, std::nanf("")), 0) << "not a number counts as below the range";
}

TEST(RandomizerTest, SeedingFromTheClock) {
    // The two default-constructed generators agree only if both were seeded within the same
    // second, so a tick in between calls for another attempt.
    for (int attempt = 0; attempt < 3; attempt++) {
        const time_t before = std::time(nullptr);
        cRandomizer a, b;
        const time_t after = std::time(nullptr);
        if (before != after) continue;  // a second boundary fell in between
        EXPECT_EQ(a.seed, uint32_t(before));
        for (int i = 0; i < 10; i++) EXPECT_EQ(a.randomUnsigned(), b.randomUnsigned());
        const uint32_t s = a.setSeedFromClock();
        EXPECT_EQ(a.state, s);
        return;
    }
    FAIL() << "the clock kept crossing second boundaries";
}

TEST(RandomizerTest, SeedingAlsoSeedsTheRuntime) {
    std::srand(77);
    const int want = std::rand();
    // Moves the runtime off seed 77, so that the value expected below can only come from the
    // constructor's own seeding. Constructing a cRandomizer thus restarts std::rand for the whole
    // process.
    std::srand(1);
    cRandomizer r(77);
    EXPECT_EQ(std::rand(), want);
}

// Has to run before the two tests below, which advance and reseed the instance; gtest keeps the
// written order within a suite unless told to shuffle.
TEST(RandomizerTest, SharedInstance) {
    cRandomizer* shared = cRandomizer::sharedRandomizer();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(cRandomizer::sharedRandomizer(), shared);
    EXPECT_EQ(shared->seed, 1u);
    EXPECT_EQ(shared->state, 1u) << "nothing in this program has drawn from it yet";
}

// After SharedInstance, which needs the shared instance undrawn. Threads that each make it on
// first use and then draw from it, inline in this program and in the library's own code: the
// union of their draws is exactly the first draws of seed 1, each once, and the state ends
// where one thread's draws would leave it.
TEST(RandomizerTest, ThreadsDrawingFromTheSharedInstanceTakeEachDrawOnce) {
    constexpr int kThreads = 4, kDraws = 250000;
    // Each thread fills its own row, sized before any thread starts, so the results need no lock.
    std::vector<std::vector<uint32_t>> taken(kThreads, std::vector<uint32_t>(kDraws));
    std::vector<cRandomizer*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            cRandomizer* shared = cRandomizer::sharedRandomizer();
            seen[t] = shared;
            for (uint32_t& draw : taken[t]) {
                // Over the whole int32 range randomInt is the draw itself, read as signed.
                draw = t % 2 ? uint32_t(shared->randomInt(INT32_MIN, INT32_MAX))
                             : shared->randomUnsigned();
            }
        });
    }
    for (std::thread& t : threads) t.join();

    std::vector<uint32_t> all;
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(seen[t], seen[0]) << "one instance for every thread";
        all.insert(all.end(), taken[t].begin(), taken[t].end());
    }
    ReferenceLcg ref(1);
    std::vector<uint32_t> want(all.size());
    for (uint32_t& draw : want) draw = ref.draw();
    // Which thread gets which draw varies between runs, so both lists are sorted. Duplicates stay
    // in, so a draw taken twice shows as a difference.
    std::sort(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    EXPECT_TRUE(all == want) << "a draw lost or taken twice";
    EXPECT_EQ(seen[0]->state, uint32_t(ref.state));
}

// Last, as it reseeds the shared instance. Seeding while other threads draw: every draw is one
// of the sequence of either seed, and the last seeding leaves the state at its seed (under
// ThreadSanitizer, the threads preset, a plain store of the seed is a reported race).
TEST(RandomizerTest, SeedingTheSharedInstanceWhileThreadsDraw) {
    constexpr int kDraws = 20000;
    cRandomizer* shared = cRandomizer::sharedRandomizer();
    std::vector<uint32_t> sequences;
    for (uint32_t seed : {1u, 7u}) {
        ReferenceLcg ref(seed);
        // The two drawing threads take 40000 draws together, so 60000 per seed cover the longest
        // run even if no reseeding falls in between.
        for (int i = 0; i < 3 * kDraws; i++) sequences.push_back(ref.draw());
    }
    std::sort(sequences.begin(), sequences.end());
    shared->setSeed(1);
    std::vector<std::vector<uint32_t>> taken(2, std::vector<uint32_t>(kDraws));
    std::vector<std::thread> threads;
    for (std::vector<uint32_t>& mine : taken)
        threads.emplace_back([&mine, shared] {
            for (uint32_t& draw : mine) draw = shared->randomUnsigned();
        });
    threads.emplace_back([shared] {
        // A seeding may fall between two draws but not inside one: a draw joined from halves of
        // both sequences would most likely be missing from the 120000 values.
        for (int i = 0; i < 100; i++) shared->setSeed(i % 2 ? 1 : 7);
    });
    for (std::thread& t : threads) t.join();
    for (const std::vector<uint32_t>& mine : taken)
        for (uint32_t draw : mine)
            ASSERT_TRUE(std::binary_search(sequences.begin(), sequences.end(), draw)) << draw;
    // A thread may still have drawn after the last seeding in the loop, so the state is
    // predictable only once all are joined and the seed is set again.
    shared->setSeed(7);
    EXPECT_EQ(shared->seed, 7u);
    EXPECT_EQ(shared->state, 7u);
}

}  // namespace
