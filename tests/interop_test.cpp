// SPDX-License-Identifier: MIT
// What users of other vector libraries reach for first: == and != on the value types, their
// std::hash, and formatting through fmt and std::format as the streams write them.
#include <vectormatrix.h>
#include <vectormatrix_fmt.h>
#include <vectormatrix_format.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace {

// Checks comparison, hashing and text formatting of the value types, partly at compile time
// through static_assert and partly in gtest cases. The stream output from streamText is the
// reference that both formatting libraries are held to, and it also labels failed comparisons.
// withElement builds matrices that differ in one chosen element, so equality and hash can be
// probed element by element. NaN, infinity and signed zero run through the cases because there
// float equality and equality of bits part ways.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

template <class Value>
std::string streamText(const Value& v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// A copy of m with element i set to value.
cMatrix3 withElement(cMatrix3 m, int i, float value) {
    // The matrix came in by value, so the caller's copy stays as it was. i indexes the 16 floats
    // directly and must be 0 to 15.
    m.elements[i] = value;
    return m;
}

static_assert(cVector3(1, 2, 3) == cVector3(1, 2, 3), "== is usable in constant expressions");
static_assert(cVector3(1, 2, 3) != cVector3(1, 2, 4), "!= is usable in constant expressions");
static_assert(cVector3(0.0f, 1, 2) == cVector3(-0.0f, 1, 2), "+0 equals -0");
static_assert(cVector3(1, 2, 3).getY() == 2, "construction and access are constexpr");
// noexcept looks at the whole expression, so the constructors of the operands must not throw
// either.
static_assert(noexcept(cVector3() == cVector3()) && noexcept(cMatrix3() != cMatrix3()) && noexcept(
                  std::hash<cSpin>()(cSpin(0.0f))),
              "comparison and hashing cannot fail");

TEST(InteropTest, VectorEqualityIsComponentwiseFloatEquality) {
    struct Case {
        cVector3 a, b;
        bool equal;
    };
    // The nextafter row differs by one float step, which rules out a tolerance. The (3, 2, 1) row
    // holds the same numbers in another order, and the NaN rows put it first and last so that both
    // ends are compared.
    const Case cases[] = {
        {cVector3(1, 2, 3), cVector3(1, 2, 3), true},
        {cVector3(0.0f, -0.0f, 0.0f), cVector3(-0.0f, 0.0f, -0.0f), true},
        {cVector3(kInf, -kInf, 1), cVector3(kInf, -kInf, 1), true},
        {cVector3(1, 2, 3), cVector3(1, 2, std::nextafter(3.0f, 4.0f)), false},
        {cVector3(1, 2, 3), cVector3(3, 2, 1), false},
        {cVector3(kNan, 0, 0), cVector3(kNan, 0, 0), false},
        {cVector3(0, 0, kNan), cVector3(0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << streamText(c.a) << " == " << streamText(c.b);
        EXPECT_EQ(c.b == c.a, c.equal) << "== is symmetric";
        EXPECT_EQ(c.a != c.b, !c.equal) << streamText(c.a) << " != " << streamText(c.b);
    }
    // Comparing an object with itself catches a shortcut that takes the same address to mean
    // equal.
    const cVector3 nan(kNan, 1, 2);
    EXPECT_FALSE(nan == nan) << "a NaN component equals nothing, not even itself";
    EXPECT_TRUE(nan != nan);
}

TEST(InteropTest, MatrixAndSpinEquality) {
    const cMatrix3 m = zRotation(0.5f) * translation(cVector3(1, 2, 3));
    EXPECT_TRUE(m == cMatrix3(m));
    EXPECT_FALSE(m != cMatrix3(m));
    // Row 3, elements 12 to 15, counts in the comparison too. The elements are small, so adding 1
    // cannot be lost to rounding.
    for (int i = 0; i < 16; i++) {
        const cMatrix3 other = withElement(m, i, m.elements[i] + 1);
        EXPECT_FALSE(m == other) << "element " << i;
        EXPECT_TRUE(m != other) << "element " << i;
        EXPECT_FALSE(withElement(m, i, kNan) == withElement(m, i, kNan)) << "element " << i;
    }
    EXPECT_TRUE(withElement(cMatrix3(), 3, 0.0f) == withElement(cMatrix3(), 3, -0.0f));

    // The axis length does not count: (0, 2, 0) compares equal to the unit y axis.
    EXPECT_TRUE(cSpin(0.5f, cVector3(0, 2, 0)) == cSpin(0.5f, cVector3::YAXIS));
    EXPECT_TRUE(cSpin(0.5f) != cSpin(0.5f, cVector3::ZAXIS))
        << "the same rotation with dimension 2 and with dimension 3";
    EXPECT_TRUE(cSpin(0.5f, cVector3::XAXIS) != cSpin(0.5f, cVector3::YAXIS));
    EXPECT_TRUE(cSpin(0.0f) == cSpin(-0.0f));
    EXPECT_TRUE(cSpin(kNan) != cSpin(kNan));
}

TEST(InteropTest, HashesAgreeWithEquality) {
    const std::hash<cVector3> vectorHash;
    // Equal keys must hash equally, so the sign of a zero may not reach the hash, as it would if
    // the raw bytes were hashed.
    EXPECT_EQ(vectorHash(cVector3(0.0f, -0.0f, 1)), vectorHash(cVector3(-0.0f, 0.0f, 1)));
    // Hashes may collide in general. These inequalities hold for the chosen values and catch a mix
    // that ignores order or sign.
    EXPECT_NE(vectorHash(cVector3(1, 2, 3)), vectorHash(cVector3(3, 2, 1)))
        << "the components' order counts";
    EXPECT_NE(vectorHash(cVector3(1, 2, 3)), vectorHash(cVector3(1, 2, -3)));
    const cMatrix3 m = withElement(cMatrix3(), 7, 0.0f);
    EXPECT_EQ(std::hash<cMatrix3>()(m), std::hash<cMatrix3>()(withElement(m, 7, -0.0f)));
    EXPECT_NE(std::hash<cMatrix3>()(m), std::hash<cMatrix3>()(xRotation(0.25f)));
    EXPECT_EQ(std::hash<cSpin>()(cSpin(-0.0f, cVector3::XAXIS)),
              std::hash<cSpin>()(cSpin(0.0f, cVector3::XAXIS)));
    // The dimension enters the hash as it enters ==.
    EXPECT_NE(std::hash<cSpin>()(cSpin(0.5f)), std::hash<cSpin>()(cSpin(0.5f, cVector3::ZAXIS)));

    // As keys: -0 finds +0; a NaN key goes in but is never found again.
    std::unordered_set<cVector3> points = {cVector3(0, 1, 2), cVector3(kNan, 0, 0)};
    EXPECT_EQ(points.count(cVector3(-0.0f, 1, 2)), 1u);
    EXPECT_EQ(points.count(cVector3(kNan, 0, 0)), 0u);
    // A size of 2 shows that the NaN key was stored, although the lookup above could not find it.
    EXPECT_EQ(points.size(), 2u);
    // Lookup needs exact equality, which works here because xRotation(1) gives the same floats
    // each time.
    std::unordered_map<cMatrix3, int> named = {{cMatrix3(), 1}, {xRotation(1), 2}};
    EXPECT_EQ(named.at(xRotation(1)), 2);
    std::unordered_set<cSpin> spins = {cSpin(1.0f), cSpin(1.0f, cVector3::ZAXIS)};
    EXPECT_EQ(spins.size(), 2u);
}

// Values whose stream text takes each form: integers, 6 significant digits, exponents,
// signed zeros, infinities and NaN.
struct FormatCase {
    cVector3 v;
    cMatrix3 m;
    cSpin spin;
};
// At the default precision 1.0f / 3 prints as 0.333333, and 123456789.0f as 1.23457e+08.
const FormatCase kFormatCases[] = {
    {cVector3(0.5f, -1, 2.25f), cMatrix3(), cSpin(0.5f)},
    {cVector3(1.0f / 3, 1e-30f, -1e30f), zRotation(1) * translation(cVector3(3, -4, 5)),
     cSpin(2, cVector3(1, 1, 0))},
    {cVector3(-0.0f, kInf, kNan), scaling(123456789.0f), cSpin(cVector3(0, 0, -3))},
};

TEST(InteropTest, FmtPrintsWhatTheStreamWrites) {
    for (const FormatCase& c : kFormatCases) {
        EXPECT_EQ(fmt::format("{}", c.v), streamText(c.v));
        EXPECT_EQ(fmt::format("{}", c.m), streamText(c.m));
        EXPECT_EQ(fmt::format("{}", c.spin), streamText(c.spin));
        // "0.5 -1 2.25" has 11 characters, so 29 spaces go in front of it once, not in front of
        // each number.
        EXPECT_EQ(fmt::format("[{:>40}]", c.v), fmt::format("[{:>40}]", streamText(c.v)))
            << "width and alignment apply to the whole text, as to a string";
    }
    // A literal pins the text itself, which comparing two outputs with each other would not.
    EXPECT_EQ(fmt::format("{}", cVector3(0.5f, -1, 2.25f)), "0.5 -1 2.25");
}

TEST(InteropTest, StdFormatPrintsWhatTheStreamWrites) {
#ifdef VECTORMATRIX_HAS_STD_FORMAT
    for (const FormatCase& c : kFormatCases) {
        EXPECT_EQ(std::format("{}", c.v), streamText(c.v));
        EXPECT_EQ(std::format("{}", c.m), streamText(c.m));
        EXPECT_EQ(std::format("{}", c.spin), streamText(c.spin));
        EXPECT_EQ(std::format("[{:>40}]", c.v), std::format("[{:>40}]", streamText(c.v)));
    }
#else
    // Without the macro the test reports itself as skipped, so the gap shows in the results.
    GTEST_SKIP() << "this standard library has no <format> (GCC 12's libstdc++ has none)";
#endif
}

}  // namespace
