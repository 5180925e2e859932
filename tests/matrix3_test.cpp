// SPDX-License-Identifier: MIT
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

// Pins down how the matrix stores its numbers, multiplies, rotates, inverts and orthonormalizes.
// Elements lie row by row, with row r and column c at 4 * r + c, while set() and the constructors
// take columns, so expected arrays look transposed beside the arguments. Where the order of float
// operations is part of the contract the checks are exact, and where rounding may differ they use
// closeTo. Misuse that ends in an assertion is checked with death tests.
const float kQuarter = static_cast<float>(M_PI / 2);

// The default constructor gives the identity, which the layout test below confirms element by
// element.
cMatrix3 identity() {
    return cMatrix3();
}

// Copies are plain copies of the 16 floats, so the matrix can be memcpy'd and kept in arrays.
static_assert(std::is_trivially_copyable_v<cMatrix3>);

TEST(Matrix3Test, LayoutIsRowByRowWhileSetTakesColumns) {
    const float values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The first four arguments form column 0, so 2 lands in elements[4] and 5 in elements[1].
    const float rows[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    cMatrix3 m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_TRUE(sameElements(m, rows));
    EXPECT_TRUE(sameElements(cMatrix3(values), rows));
    EXPECT_TRUE(
        sameElements(cMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), rows));

    const cMatrix3 axes(cVector3(1, 2, 3), cVector3(4, 5, 6), cVector3(7, 8, 9),
                        cVector3(10, 11, 12));
    // Each vector fills the top three places of a column, and the constructor completes row 3 with
    // 0, 0, 0, 1.
    const float axesRows[16] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1};
    EXPECT_TRUE(sameElements(axes, axesRows));
    EXPECT_TRUE(sameBits(axes.getColumn(1), 4, 5, 6));
    EXPECT_TRUE(sameBits(axes.getColumn(3), 10, 11, 12));

    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(sameElements(identity(), id));
    EXPECT_TRUE(sameBits(identity().getColumn(3), 0, 0, 0));

    cMatrix3 copy(axes), assigned;
    assigned = axes;
    EXPECT_TRUE(sameElements(copy, axesRows));
    EXPECT_TRUE(sameElements(assigned, axesRows));
    // The transpose covers all 16 elements, so the translation 10, 11, 12 moves into row 3.
    EXPECT_TRUE(
        sameElements(axes.transpose(), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
}

TEST(Matrix3Test, ColumnsAndTranslation) {
    cMatrix3 m;
    m.setColumn(2, cVector3(7, 8, 9));
    EXPECT_TRUE(sameBits(m.getColumn(2), 7, 8, 9));
    // elements[14] is row 3 of column 2, which a vector of three numbers does not reach.
    EXPECT_EQ(m.elements[14], 0.0f) << "row 3 is not touched";
    m.setColumn(4, cVector3(1, 1, 1));  // ignored: outside the matrix
    m.setColumn(-1, cVector3(1, 1, 1));
    EXPECT_TRUE(sameElements(m, {1, 0, 7, 0, 0, 1, 8, 0, 0, 0, 9, 0, 0, 0, 0, 1}));

    EXPECT_TRUE(sameBits(translation(cVector3(1, 2, 3)) * cVector3(0, 0, 0), 1, 2, 3));
    cMatrix3 t;
    // Translations add up instead of replacing each other: 1 + 1 = 2.
    t.translate(cVector3(1, 0, 0));
    t.translate(cVector3(1, 0, 0));
    EXPECT_TRUE(sameBits(t.getColumn(3), 2, 0, 0));
    EXPECT_EQ(scaling(2, 3, 4).xAxisLength(), 2.0f);
    EXPECT_TRUE(sameElements(scaling(2), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
}

TEST(Matrix3Test, ColumnIndexIsAsserted) {
    const cMatrix3 m;
    // Unlike setColumn, which ignores a bad index, getColumn stops the process. The pattern
    // repeats the condition with its exact spacing, so rewriting that condition means changing
    // this text too.
    EXPECT_DEATH(m.getColumn(-1), "vectormatrix.*0<=i && i<= 3");
    EXPECT_DEATH(m.getColumn(4), "vectormatrix.*0<=i && i<= 3");
}

TEST(Matrix3Test, RotationsFollowTheRightHandRule) {
    // A positive quarter turn takes x to y, y to z and z to x. kQuarter is a rounded pi / 2 whose
    // cosine is not quite 0, so these checks need a tolerance.
    EXPECT_TRUE(closeTo(zRotation(kQuarter) * cVector3(1, 0, 0), cVector3(0, 1, 0)));
    EXPECT_TRUE(closeTo(xRotation(kQuarter) * cVector3(0, 1, 0), cVector3(0, 0, 1)));
    EXPECT_TRUE(closeTo(yRotation(kQuarter) * cVector3(0, 0, 1), cVector3(1, 0, 0)));
    // The sine and cosine are taken in double and then rounded to float. The float overloads could
    // differ in the last bit and fail the element checks below.
    const float c = float(std::cos(double(0.3f))), s = float(std::sin(double(0.3f)));
    EXPECT_TRUE(sameElements(zRotation(0.3f), {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(sameElements(xRotation(0.3f), {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}));
    // The y rotation has its minus sign below the diagonal, in elements[8], while the x and z
    // rotations have it above.
    EXPECT_TRUE(sameElements(yRotation(0.3f), {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}));
}

TEST(Matrix3Test, ProductSumsEachRowInOrderAndKeepsRowThree) {
    // Row 3 of the right operand enters column 3; the result's row 3 is always (0, 0, 0, 1).
    cMatrix3 a, b;
    a.set(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16);  // rows 1..4, 5..8, ...
    b.set(2, 0, 0, 0.5f, 0, 3, 0, 0.25f, 0, 0, 4, 2, 1, 1, 1, 3);
    const cMatrix3 p = a * b;
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 4; col++) {
            float sum = 0;
            // Repeats the product's own order, k from 0 to 3 with each partial sum kept as a
            // float, so the comparison can be exact.
            for (int k = 0; k < 4; k++) sum = a.elements[4 * r + k] * b.elements[4 * k + col] + sum;
            EXPECT_EQ(p.elements[4 * r + col], sum) << r << "," << col;
        }
    // The first twelve expected values are taken from p itself, so this checks row 3 alone: the 13
    // to 16 in row 3 of a leave no trace.
    EXPECT_TRUE(
        sameElements(p, {p.elements[0], p.elements[1], p.elements[2], p.elements[3], p.elements[4],
                         p.elements[5], p.elements[6], p.elements[7], p.elements[8], p.elements[9],
                         p.elements[10], p.elements[11], 0, 0, 0, 1}));
    // 1 + 2 + 3 + 12 = 18. Taking row 3 of b as 0, 0, 0, 1 would give 10 instead.
    EXPECT_EQ(p.elements[3], 1 * 1 + 2 * 1 + 3 * 1 + 4 * 3.0f);

    // Partial sums are floats: 1e8 + 1 - 1e8 in this order loses the 1.
    cMatrix3 c, d;
    // Row 0 of c is (1e8, 1, -1e8, 0). Floats near 1e8 are 8 apart, so adding 1 changes nothing,
    // whereas a sum kept in double would end at 1.
    c.set(1e8f, 0, 0, 0, 1, 0, 0, 0, -1e8f, 0, 0, 0, 0, 0, 0, 0);
    d.set(1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ((c * d).elements[0], 0.0f);
}

TEST(Matrix3Test, ProductSumsStartFromPositiveZero) {
    // Each element starts at +0 before its first product: a row of -1 times a zero block gives
    // (-1)(0) = -0 four times, and -0 + +0 is +0, while a sum started at the first product would
    // stay -0.
    cMatrix3 a, zero;
    a.set(-1, 0, 0, 0, -1, 1, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1);  // row 0 is (-1, -1, -1, -1)
    zero.set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const cMatrix3 p = a * zero;
    EXPECT_TRUE(sameElements(p, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // The sign is tested separately because -0 == 0 holds. Row 3 is left out, as it does not come
    // from these sums.
    for (int i = 0; i < 12; i++) EXPECT_FALSE(std::signbit(p.elements[i])) << "element " << i;

    cMatrix3 m = a;
    m *= zero;
    EXPECT_TRUE(sameElements(m, p.elements)) << "*= forms the same product";
}

TEST(Matrix3Test, ProductMatchesApplyingOneAfterTheOther) {
    const cMatrix3 a = translation(cVector3(1, -2, 3)) * zRotation(0.7f);
    const cMatrix3 b = xRotation(-1.1f) * scaling(2, 3, 0.5f);
    const cVector3 v(0.3f, -0.8f, 2.5f);
    // The two sides round in different places, so they agree within a tolerance and not bit for
    // bit.
    EXPECT_TRUE(closeTo((a * b) * v, a * (b * v), 32));

    cMatrix3 m = a;
    // Both operands are the same object here. Writing results straight into it would change
    // elements that later sums still read.
    m *= m;
    const cMatrix3 square = a * a;
    EXPECT_TRUE(sameElements(m, square.elements)) << "m *= m squares, through a temporary";

    cVector3 w = v;
    EXPECT_EQ(&w.transform(a), &w) << "transform returns the receiver";
    // w is both input and output, so its old x must still be in use when y and z are computed.
    EXPECT_TRUE(sameBits(w, (a * v).x, (a * v).y, (a * v).z));
    cVector3 u(1, 2, 3);
    u.transform(cMatrix3());
    EXPECT_TRUE(sameBits(u, 1, 2, 3));
}

TEST(Matrix3Test, RigidInverse) {
    const cMatrix3 rotations[] = {zRotation(0.4f), xRotation(1.3f) * yRotation(-2.2f),
                                  yRotation(3.0f) * zRotation(0.1f) * xRotation(-0.5f)};
    for (const cMatrix3& r : rotations) {
        const cMatrix3 m = translation(cVector3(3, -1, 2)) * r;
        // Multiplying from both sides also tests the translation, which the inverse has to rotate
        // back as well as negate.
        EXPECT_TRUE(closeTo(m * m.inverse(), cMatrix3(), 16));
        EXPECT_TRUE(closeTo(m.inverse() * m, cMatrix3(), 16));
        EXPECT_TRUE(closeTo(m.inverse() * (m * cVector3(1, 2, 3)), cVector3(1, 2, 3), 32));
        const cMatrix3 it = m.inverse().transpose();
        EXPECT_TRUE(sameElements(m.inverseTranspose(), it.elements));
    }
    // The inverse holds for rotation plus translation. A scale is not divided out: scaling(2)
    // comes back unchanged, not as scaling(0.5f), so callers must not pass scaled matrices.
    EXPECT_TRUE(sameElements(scaling(2).inverse(), scaling(2).elements));
    EXPECT_TRUE(sameElements(translation(cVector3(1, 2, 3)).inverse(),
                             translation(cVector3(-1, -2, -3)).elements));
}

TEST(Matrix3Test, Orthonormalize) {
    cMatrix3 m(cVector3(2, 0, 0), cVector3(1, 1, 0), cVector3(5, 5, 5), cVector3(7, 8, 9));
    m.elements[12] = 0.5f;
    m.orthonormalize();
    // Column 0 shrinks to length 1. Column 1 loses its part along column 0, going from (1, 1, 0)
    // to (0, 1, 0). Column 2 is rebuilt as their cross product, so the (5, 5, 5) is discarded. The
    // translation and the 0.5 in row 3 stay.
    EXPECT_TRUE(sameElements(m, {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0.5f, 0, 0, 1}));

    cMatrix3 y(cVector3(0, 2, 0), cVector3(0, 2, 0), cVector3(), cVector3());
    y.orthonormalize();
    EXPECT_TRUE(sameBits(y.getColumn(0), 0, 1, 0));
    // Column 1 is parallel to column 0 and leaves nothing to normalize, so the x axis takes its
    // place. Column 2 is then y cross x, which is (0, 0, -1).
    EXPECT_TRUE(sameBits(y.getColumn(1), 1, 0, 0));
    EXPECT_TRUE(sameBits(y.getColumn(2), 0, 0, -1));

    // A general frame comes out orthonormal and right-handed.
    cMatrix3 g(cVector3(0.9f, 0.2f, -0.1f), cVector3(0.3f, 1.1f, 0.4f), cVector3(), cVector3());
    g.orthonormalize();
    const cVector3 a = g.getColumn(0), b = g.getColumn(1), c = g.getColumn(2);
    EXPECT_NEAR(a % b, 0, 4 * FLT_EPSILON);
    EXPECT_NEAR(a.magnitude(), 1, 2 * FLT_EPSILON);
    EXPECT_NEAR(b.magnitude(), 1, 2 * FLT_EPSILON);
    // Column 2 went in as zero, so its value must come from the other two, in the order that makes
    // the frame right-handed.
    EXPECT_TRUE(closeTo(c, cross(a, b), 1));
}

TEST(Matrix3Test, OrthonormalizeOfParallelColumnsIsAsserted) {
    const char* message = "vectormatrix.*Failure in cMatrix3::orthonormalize.";
    cMatrix3 zero(cVector3::ZERO, cVector3::ZERO, cVector3::ZERO, cVector3::ZERO);
    EXPECT_DEATH(zero.orthonormalize(), message);
    // Column 0 already lies along x, so the x axis cannot stand in for the parallel column 1 and
    // no frame can be built. In the case above, column 0 has no direction at all.
    cMatrix3 alongX(cVector3(1, 0, 0), cVector3(3, 0, 0), cVector3(), cVector3());
    EXPECT_DEATH(alongX.orthonormalize(), message);
}

}  // namespace
