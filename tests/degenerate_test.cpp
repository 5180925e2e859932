// SPDX-License-Identifier: MIT
// Not-a-number, infinities, zero vectors, denormals and the largest floats through every
// operation. The suite also runs under UndefinedBehaviorSanitizer (with float-cast-overflow), so
// a real converted to an integer out of range or a signed overflow stops it there.
#include <randomizer.h>
#include <vectormatrix.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Inside this namespace the name hides the C library's nan function, so the rows can use it as a
// plain value.
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
const float big = FLT_MAX;
// The smallest positive float, 2^-149 or about 1.4e-45. Its square underflows to 0 in float but is
// an ordinary number in double, which is how a row below tells in which of the two a length was
// summed.
const float den = std::numeric_limits<float>::denorm_min();
const float pi = static_cast<float>(M_PI);

// Equal bits, with any NaN matching any NaN: the rules fix where NaN appears, not its payload.
bool same(float a, float b) {
    // NaN compares unequal even to itself, so it is settled first; one NaN against a number is a
    // mismatch.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Comparing bytes keeps 0 and -0 apart, which == would not. A row must therefore write -0.0f
    // where the sign bit is expected, as for -2 divided by infinity.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<float> of(const cVector3& v) {
    return {v.x, v.y, v.z};
}

// The 16 elements lie row by row: index 3 is the x translation, and 12 to 15 are the bottom row.
std::vector<float> of(const cMatrix3& m) {
    return std::vector<float>(m.elements, m.elements + 16);
}

// This helper and the next four take the vector by value, so a temporary can be passed to a method
// that changes its object, and the result fits in one table row.
cVector3 normalizedInPlace(cVector3 v) {
    v.normalize();
    return v;
}

float lengthBeforeNormalizing(cVector3 v) {
    return v.normalizeGetMagnitude();
}

// Kept apart from the binary division because the two are held to different results: in place, a
// NaN divisor leaves the vector as it was, while the binary operator divides by zero and yields
// infinities and NaN.
cVector3 dividedInPlace(cVector3 v, float s) {
    v /= s;
    return v;
}

cVector3 tinyZeroed(cVector3 v) {
    return v.zeroTinyComponents();
}

cVector3 withMagnitude(cVector3 v, float s) {
    v.setMagnitude(s);
    return v;
}

// One comparison with its label. Scalars, vectors and matrices are all flattened to floats, so
// they can share a table.
struct Row {
    const char* what;
    std::vector<float> got;
    std::vector<float> want;
};

void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The loop below indexes want by the size of got, so a mismatch has to stop here.
        // ASSERT_EQ returns from this function only: the remaining rows are skipped, but the
        // calling test goes on.
        ASSERT_EQ(row.got.size(), row.want.size());
        for (size_t i = 0; i < row.got.size(); i++) {
            EXPECT_TRUE(same(row.got[i], row.want[i]))
                << "value " << i << ": got " << row.got[i] << ", want " << row.want[i];
        }
    }
}

TEST(DegenerateTest, VectorOperations) {
    // Despite the name this is 1 / sqrt(3), about 0.57735, worked out in double and rounded once,
    // since the comparison is bit for bit.
    const float third = static_cast<float>(1 / std::sqrt(3.0));
    // The three components of big have a length of about 5.9e38, above the largest float of
    // 3.4e38. The magnitude is thus infinite as a float, yet normalizing must still give 0.57735
    // each, which needs the length kept in double for the division. A zero, denormal or NaN length
    // falls back to (1, 0, 0), but an infinite one is divided by: inf / inf is NaN and 1 / inf is
    // 0. For the planar angle just below zero, adding 2 pi to -1.4e-45 would round to 2 pi; the
    // row demands 0.
    expectRows({
        {"magnitude with NaN", {cVector3(nan, 0, 0).magnitude()}, {nan}},
        {"magnitude with an infinity", {cVector3(-inf, 0, 0).magnitude()}, {inf}},
        {"magnitude with both", {cVector3(inf, nan, 0).magnitude()}, {nan}},
        {"magnitude beyond float", {cVector3(big, big, big).magnitude()}, {inf}},
        {"magnitude of a denormal, squared in double", {cVector3(den, 0, 0).magnitude()}, {den}},
        {"normalize NaN: not at least TINY", of(normalizedInPlace(cVector3(nan, 1, 1))), {1, 0, 0}},
        {"normalize an infinity", of(normalizedInPlace(cVector3(inf, 0, 1))), {nan, 0, 0}},
        {"normalize beyond float",
         of(normalizedInPlace(cVector3(big, big, big))),
         {third, third, third}},
        {"normalize beyond float, one axis",
         of(normalizedInPlace(cVector3(big, 0, -big))),
         {static_cast<float>(1 / std::sqrt(2.0)), 0, -static_cast<float>(1 / std::sqrt(2.0))}},
        {"length before normalizing beyond float",
         {lengthBeforeNormalizing(cVector3(big, big, big))},
         {inf}},
        {"normalize a denormal", of(normalizedInPlace(cVector3(0, den, 0))), {1, 0, 0}},
        {"normalize zero", of(cVector3().normalized()), {1, 0, 0}},
        {"divide in place by NaN", of(dividedInPlace(cVector3(1, 2, 3), nan)), {1, 2, 3}},
        {"divide in place by infinity", of(dividedInPlace(cVector3(1, -2, 3), inf)), {0, -0.0f, 0}},
        {"divide by zero", of(cVector3(1, 0, -1) / 0.0f), {inf, nan, -inf}},
        {"scale by infinity", of(cVector3(1, 0, -1) * inf), {inf, nan, -inf}},
        {"add opposite infinities", of(cVector3(inf, 0, 0) + cVector3(-inf, 0, 0)), {nan, 0, 0}},
        {"dot beyond float", {cVector3(big, big, big) % cVector3(big, big, big)}, {inf}},
        {"dot of an infinity with zero", {cVector3(inf, 0, 0) % cVector3(0, 1, 0)}, {nan}},
        {"dot of denormals underflows", {cVector3(den, den, den) % cVector3(den, den, den)}, {0}},
        {"cross beyond float", of(cross(cVector3(big, 0, 0), cVector3(0, big, 0))), {0, 0, inf}},
        {"cross with NaN", of(cross(cVector3(nan, 0, 0), cVector3(0, 1, 0))), {0, nan, nan}},
        {"zero tiny components: NaN and denormal count as zero",
         of(tinyZeroed(cVector3(nan, den, -inf))),
         {0, 0, -inf}},
        {"planar angle of NaN", {cVector3(nan, 0, 0).planarAngle()}, {nan}},
        {"planar angle of infinities", {cVector3(inf, inf, 0).planarAngle()}, {pi / 4}},
        {"planar angle just below zero is zero", {cVector3(1, -den, 0).planarAngle()}, {0}},
        {"planar angle of a denormal",
         {cVector3(0, -den, 0).planarAngle()},
         {static_cast<float>(1.5 * M_PI)}},
        {"planar perpendicular on the z axis",
         of(cVector3(0, 0, nan).planarPerpendicular()),
         {1, 0, 0}},
        {"planar perpendicular of NaN",
         of(cVector3(nan, 0, 0).planarPerpendicular()),
         {-0.0f, nan, 0}},
        {"set a NaN magnitude", of(withMagnitude(cVector3(1, 0, 0), nan)), {nan, nan, nan}},
        {"set an infinite magnitude", of(withMagnitude(cVector3(0, 2, 0), inf)), {nan, inf, nan}},
        {"distance beyond float", {distance(cVector3(big, 0, 0), cVector3(-big, 0, 0))}, {inf}},
        {"distance to NaN", {distance(cVector3(nan, 0, 0), cVector3())}, {nan}},
        {"angle with NaN", {angleBetween(cVector3(nan, 0, 0), cVector3(1, 0, 0))}, {nan}},
        {"angle with zero", {angleBetween(cVector3(), cVector3(nan, 0, 0))}, {0}},
        {"angle of denormals", {angleBetween(cVector3(den, 0, 0), cVector3(den, 0, 0))}, {0}},
        {"angle of opposite vectors beyond float",
         {angleBetween(cVector3(big, big, 0), cVector3(-big, -big, 0))},
         {pi}},
        {"angle of perpendicular vectors beyond float",
         {angleBetween(cVector3(big, big, 0), cVector3(big, -big, 0))},
         {pi / 2}},
        {"angle of infinities", {angleBetween(cVector3(inf, 0, 0), cVector3(inf, 0, 0))}, {nan}},
    });
    // The cosine of parallel vectors may round to just below 1 (an angle up to about 3.5e-4,
    // as for any vector); infinite float lengths would have made it 0 and the angle pi / 2.
    EXPECT_LE(angleBetween(cVector3(big, big, 0), cVector3(big, big, 0)), 3.5e-4f);
}

TEST(DegenerateTest, MatrixSpinAndLineOperations) {
    const cMatrix3 nanScaling = scaling(nan);
    std::vector<float> nanRows(16, nan);
    // Row 0 of the scaling is (NaN, 0, 0, 0), and NaN times any entry of a column is NaN, even
    // when that entry is 0, so rows 0 to 2 fill up completely. The bottom row has no NaN to
    // multiply by and stays 0 0 0 1.
    nanRows[12] = nanRows[13] = nanRows[14] = 0;
    nanRows[15] = 1;

    std::vector<float> nanRotation = of(cMatrix3());
    // Only the 3 by 3 block becomes NaN. Indices 3, 7 and 11, the translation column, are left out
    // and keep the identity's 0.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) nanRotation[i] = nan;

    // A point and a direction that serve as a plane here: the origin with +z as the normal, so the
    // plane z = 0.
    const cLine floor(cVector3(), cVector3(0, 0, 1));
    // In the inverse of the infinite translation, the first row gives -(1 * inf) = -inf, while the
    // other two meet 0 * inf and give NaN. The infinite angle has a NaN sine and cosine, which
    // reach all nine entries through the general axis formula; zRotation puts them into four
    // entries only. The parallel line must give a finite far point, not an infinity.
    expectRows({
        {"point through an infinite translation",
         of(translation(cVector3(inf, 0, 0)) * cVector3(1, 1, 1)),
         {inf, 1, 1}},
        {"point through an infinite scaling",
         of(scaling(inf) * cVector3(0, 1, -1)),
         {nan, inf, -inf}},
        {"NaN spreads along rows 0 to 2; row 3 stays",
         of(nanScaling * translation(cVector3(1, 2, 3))), nanRows},
        {"product beyond float",
         of(scaling(big) * scaling(big)),
         {inf, 0, 0, 0, 0, inf, 0, 0, 0, 0, inf, 0, 0, 0, 0, 1}},
        {"inverse of an infinite translation: 0 times infinity",
         of(translation(cVector3(inf, 0, 0)).inverse()),
         {1, 0, 0, -inf, 0, 1, 0, nan, 0, 0, 1, nan, 0, 0, 0, 1}},
        {"rotation by an infinite angle", of(rotation(cSpin(inf, cVector3(0, 0, 1)))), nanRotation},
        {"rotation about z by a NaN angle",
         of(zRotation(nan)),
         {nan, nan, 0, 0, nan, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"rotation by a denormal angle",
         of(rotation(cSpin(den, cVector3(0, 0, 1)))),
         {1, -den, 0, 0, den, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"spin of a NaN vector: angle", {cSpin(cVector3(nan, 0, 0)).getAngle()}, {nan}},
        {"spin of a NaN vector: axis", of(cSpin(cVector3(nan, 0, 0)).getAxis()), {1, 0, 0}},
        {"spin of a vector beyond float: angle",
         {cSpin(cVector3(big, big, big)).getAngle()},
         {inf}},
        {"spin about a NaN axis", of(cSpin(1, cVector3(0, nan, 0)).getAxis()), {1, 0, 0}},
        {"rotation between NaN and x", of(rotationBetween(cVector3(nan, 0, 0), cVector3(1, 0, 0))),
         nanRotation},
        {"rotation between zero and NaN", of(rotationBetween(cVector3(), cVector3(nan, 0, 0))),
         of(cMatrix3())},
        {"rotation between opposite vectors beyond float",
         of(rotationBetween(cVector3(0, big, big), cVector3(0, -big, -big))), of(xRotation(pi))},
        {"a parallel line meets the plane far out",
         of(floor.intersect(cLine(cVector3(0, 0, 5), cVector3(1, 0, 0)))),
         {-5e9f, 0, 0}},
        {"a line with a NaN direction",
         of(floor.intersect(cLine(cVector3(), cVector3(nan, 0, 0)))),
         {nan, nan, nan}},
        // Infinity times the direction's zero components is NaN.
        {"distance from a line to an infinite point",
         {cLine().distance(cVector3(0, inf, 0))},
         {nan}},
        {"signed distance of NaN", {floor.signedDistance(cVector3(0, 0, nan))}, {nan}},
        {"project an infinite point", of(floor.project(cVector3(inf, 0, 7))), {nan, nan, nan}},
    });
}

TEST(DegenerateTest, OrthonormalizeWithNaNColumnsFails) {
    cMatrix3 m;
    m.setColumn(0, cVector3(1, 0, 0));
    m.setColumn(1, cVector3(nan, 1, 0));
    // The first column is valid, so the NaN has to be noticed in the second. EXPECT_DEATH runs the
    // call in a child process and matches the text against its standard error, so the test itself
    // survives.
    EXPECT_DEATH(m.orthonormalize(), "Failure in cMatrix3::orthonormalize");
}

TEST(DegenerateTest, GeneratorDraws) {
    // Every generator below is a new one with seed 1, so each call starts from this same first
    // draw and the expected values can be computed from it, whatever the order of the rows.
    cRandomizer reference(1);
    // Dividing by 2^32 brings a 32-bit draw into the range from 0 to just below 1.
    const double q = reference.randomUnsigned() / 4294967296.0;  // the first draw of seed 1
    // The width 2 * big overflows a float, so the expected real is computed in double: q = 0 would
    // give -big, and q = 0.5 gives 0. For the infinite strength, q * 2 - 1 is the signed step;
    // times infinity it becomes -inf or inf, clamped to 0 or 1.
    expectRows({
        {"real over the whole float range stays inside it",
         {cRandomizer(1).randomReal(-big, big)},
         {static_cast<float>(-double(big) + q * (2.0 * big))}},
        {"real with an infinite bound", {cRandomizer(1).randomReal(0, inf)}, {inf}},
        {"real with a NaN bound", {cRandomizer(1).randomReal(nan, 1)}, {nan}},
        {"mutate a NaN real", {cRandomizer(1).mutateReal(nan, 0, 1, 0.5f)}, {nan}},
        {"mutate with an infinite strength is clamped",
         {cRandomizer(1).mutateReal(0.5f, 0, 1, inf)},
         {q * 2 - 1 < 0 ? 0.0f : 1.0f}},
        {"mutate a vector with a NaN strength",
         of(cRandomizer(1).mutateVector(cVector3(1, 2, 3), nan)),
         {nan, nan, nan}},
    });
    // A comparison with NaN is false, so no draw counts as below it, whereas every finite draw is
    // below infinity.
    EXPECT_FALSE(cRandomizer(1).randomBool(nan));
    EXPECT_TRUE(cRandomizer(1).randomBool(inf));

    // Sums beyond int32 are clamped while still real, never converted out of range.
    struct IntCase {
        int32_t value, lo, hi;
        float strength;
        int32_t want;
    };
    // The sign of the step that the first draw gives; a negative strength reverses it.
    const bool up = q * 2 - 1 > 0;
    // A NaN sum must end at the lower bound. In the last case the lower bound lifts the value to
    // at least 10, then the upper one brings it down to -10.
    const IntCase cases[] = {
        {0, -5, 5, nan, -5},
        {0, INT_MIN, INT_MAX, inf, up ? INT_MAX : INT_MIN},
        {0, INT_MIN, INT_MAX, -inf, up ? INT_MIN : INT_MAX},
        {INT_MAX, INT_MIN, INT_MAX, 0, INT_MAX},  // INT_MAX as a float is 2^31
        {INT_MIN, INT_MIN, INT_MAX, big, up ? INT_MAX : INT_MIN},
        {7, 10, -10, 0.5f, -10},  // reversed bounds: hi, clamped last, wins
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.value << " in [" << c.lo << ", " << c.hi << "] by " << c.strength);
        EXPECT_EQ(cRandomizer(1).mutateInt(c.value, c.lo, c.hi, c.strength), c.want);
    }
}

TEST(DegenerateTest, TextOfNonFiniteNumbers) {
    std::ostringstream os;
    os << cVector3(nan, inf, -inf);
    // The text is compared whole, so this also fixes the single spaces between components and the
    // absence of a trailing one.
    EXPECT_EQ(os.str(), "nan inf -inf");

    // Text without a digit reads as nothing: the written form of a non-finite value fails.
    for (const char* text : {"nan 1 2", "inf 1 2", "-inf 1 2"}) {
        SCOPED_TRACE(text);
        std::istringstream is(text);
        // Three distinct starting values, so that a component overwritten by a failed read shows
        // up.
        cVector3 v(4, 5, 6);
        is >> v;
        EXPECT_TRUE(is.fail());
        // The 1 and 2 after the bad first word are readable, but y and z must not take them: a
        // failed read leaves the whole vector unchanged.
        EXPECT_TRUE(same(v.x, 4) && same(v.y, 5) && same(v.z, 6));
    }
}

}  // namespace
