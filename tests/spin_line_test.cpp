// SPDX-License-Identifier: MIT
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pins down how cSpin builds and applies rotations and how cLine serves both as a line and as a
// plane given by a point and a normal. Results that must come out exactly, such as identities,
// fallback axes and stored values, are compared with sameBits, sameElements or EXPECT_EQ; results
// that pass through trigonometry or normalizing get closeTo or a tolerance. The tests share only
// this angle and do not depend on each other's order.
const float kQuarter = static_cast<float>(M_PI / 2);

// A spin built from one vector takes its length as the angle and its direction as the axis, so (0,
// 0, 2) is an angle of 2 about z. A zero vector has no direction and gets the x axis.
TEST(SpinTest, Constructors) {
    const cSpin zero(cVector3(0, 0, 0));
    EXPECT_EQ(zero.getAngle(), 0.0f);
    EXPECT_TRUE(sameBits(zero.getAxis(), 1, 0, 0));
    EXPECT_EQ(zero.getDimension(), 3);

    const cSpin vector(cVector3(0, 0, 2));
    EXPECT_EQ(vector.getAngle(), 2.0f);
    EXPECT_TRUE(sameBits(vector.getAxis(), 0, 0, 1));
    EXPECT_EQ(vector.getDimension(), 3);

    EXPECT_TRUE(sameBits(cSpin(1.5f, cVector3(0, 3, 0)).getAxis(), 0, 1, 0));
    // A zero axis is replaced by x too, while the angle given with it is kept.
    EXPECT_TRUE(sameBits(cSpin(1.5f, cVector3(0, 0, 0)).getAxis(), 1, 0, 0));
    EXPECT_EQ(cSpin(1.5f, cVector3(0, 0, 0)).getAngle(), 1.5f);

    // An angle alone makes a plane rotation: the axis is z and the dimension 2, and the sign stays
    // in the angle instead of flipping the axis.
    const cSpin planar(-0.5f);
    EXPECT_EQ(planar.getAngle(), -0.5f);
    EXPECT_TRUE(sameBits(planar.getAxis(), 0, 0, 1));
    EXPECT_EQ(planar.getDimension(), 2);
}

TEST(SpinTest, RotationMatchesTheAxisBuilders) {
    for (float angle : {0.3f, -1.2f, kQuarter, 3.0f}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(closeTo(rotation(cSpin(angle, cVector3(1, 0, 0))), xRotation(angle), 2));
        EXPECT_TRUE(closeTo(rotation(cSpin(angle, cVector3(0, 1, 0))), yRotation(angle), 2));
        EXPECT_TRUE(closeTo(rotation(cSpin(angle, cVector3(0, 0, 1))), zRotation(angle), 2));
    }
    const cMatrix3 id;
    // A zero angle has to give the identity to the last bit, even with an axis that is not of unit
    // length.
    EXPECT_TRUE(sameElements(rotation(cSpin(0.0f, cVector3(3, 4, 5))), id.elements));

    // About (1, 1, 1) a third of a turn cycles the axes: x to y, y to z.
    const cMatrix3 cycle = rotation(cSpin(float(2 * M_PI / 3), cVector3(1, 1, 1)));
    EXPECT_TRUE(closeTo(cycle * cVector3(1, 0, 0), cVector3(0, 1, 0)));
    EXPECT_TRUE(closeTo(cycle * cVector3(0, 1, 0), cVector3(0, 0, 1)));
}

TEST(SpinTest, Turn) {
    cVector3 v(1, 0, 0);
    // turn changes the vector in place and also returns the turned value; a bare angle turns about
    // z.
    const cVector3 returned = v.turn(kQuarter);
    EXPECT_TRUE(closeTo(v, cVector3(0, 1, 0)));
    EXPECT_TRUE(sameBits(returned, v.x, v.y, v.z));

    cVector3 w(0, 1, 0);
    w.turn(cSpin(kQuarter, cVector3(1, 0, 0)));
    EXPECT_TRUE(closeTo(w, cVector3(0, 0, 1)));

    // Multiplying by an identity matrix would lose the sign of -0.0f, since adding +0 to it gives
    // +0. The exact comparison therefore shows that a zero turn leaves each component as it was.
    cVector3 still(0.1f, -0.0f, 1e-30f);
    still.turn(cSpin(0.0f, cVector3(0, 1, 0)));
    EXPECT_TRUE(sameBits(still, 0.1f, -0.0f, 1e-30f));
}

TEST(SpinTest, RotationBetween) {
    EXPECT_TRUE(
        closeTo(rotationBetween(cVector3(1, 0, 0), cVector3(0, 1, 0)), zRotation(kQuarter), 2));
    const cMatrix3 id;
    // Vectors of one direction but different lengths, and pairs with a zero vector on either side,
    // all give the exact identity.
    EXPECT_TRUE(sameElements(rotationBetween(cVector3(0, 0, 3), cVector3(0, 0, 1)), id.elements));
    EXPECT_TRUE(sameElements(rotationBetween(cVector3(), cVector3(0, 0, 1)), id.elements));
    EXPECT_TRUE(sameElements(rotationBetween(cVector3(1, 0, 0), cVector3()), id.elements));

    // Any pair: from's direction is carried onto to's.
    const cVector3 pairs[][2] = {
        {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0.2f, -0.7f, 0.1f}, {5, 5, -1}},
        // Opposite directions in general position, and along the axes.
        {{1, 2, 3}, {-2, -4, -6}},
        {{0.3f, -0.4f, 0.5f}, {-0.3f, 0.4f, -0.5f}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 2}, {0, 0, -1}},
        {{0, 1, 1}, {0, -1, -1}},
        // Short operands whose cross product is below the tolerance.
        {{1e-3f, 0, 0}, {0, 1e-3f, 0}},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(::testing::Message() << p[0].x << " " << p[0].y << " " << p[0].z);
        const cMatrix3 r = rotationBetween(p[0], p[1]);
        // The angle comes from angleBetween, whose cosine from float lengths can be off by
        // 2^-24: near a half-turn that is an angle error of up to about 3.5e-4.
        EXPECT_TRUE(closeTo(r * p[0].normalized(), p[1].normalized(), 4096));
        // The check above follows a single vector and would accept a matrix that stretches or
        // shears others; a product with the transpose equal to the identity rules that out.
        EXPECT_TRUE(closeTo(r * r.transpose(), id, 16)) << "a rotation";
    }

    // Opposite pairs perpendicular to x keep the half-turn about x.
    const cVector3 from(0, 1, 1), to(0, -1, -1);
    // Any axis perpendicular to from would carry it to its opposite, so the choice has to be
    // pinned. Taking the angle from angleBetween instead of a constant lets the elements be
    // compared exactly.
    const cMatrix3 halfX = rotation(cSpin(angleBetween(from, to), cVector3(1, 0, 0)));
    EXPECT_TRUE(sameElements(rotationBetween(from, to), halfX.elements));
}

// As a plane, a line's origin is a point on it and its direction the normal. distance still
// measures to the line itself: (1, 2, 3) is sqrt(1 + 4) from the z axis, though 3 from the plane.
TEST(LineTest, PlaneOperations) {
    const cLine plane(cVector3(0, 0, 0), cVector3(0, 0, 1));
    EXPECT_TRUE(sameBits(plane.project(cVector3(1, 2, 3)), 1, 2, 0));
    EXPECT_EQ(plane.signedDistance(cVector3(1, 2, 3)), 3.0f);
    EXPECT_EQ(plane.signedDistance(cVector3(1, 2, -3)), -3.0f);
    EXPECT_EQ(plane.distance(cVector3(1, 2, 3)), static_cast<float>(std::sqrt(5.0)));

    struct Case {
        cLine line;
        cVector3 want;
    };
    const Case cases[] = {
        {{{1, 1, 5}, {0, 0, -1}}, {1, 1, 0}},     // crossing
        {{{0, 0, 2}, {1, 0, 0}}, {-2e9f, 0, 0}},  // parallel: far out along the line
        {{{0, 0, -2}, {1, 0, 0}}, {2e9f, 0, 0}},
        {{{3, 4, 0}, {1, 0, 0}}, {3, 4, 0}},  // in the plane: its own origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line.origin.z << " " << c.line.direction.y);
        const cVector3 p = plane.intersect(c.line);
        EXPECT_TRUE(sameBits(p, c.want.x, c.want.y, c.want.z));
    }

    // The height falls from 1 to 0 at parameter -1 / 0.8 = -1.25, which puts y at -1.25 * 0.6 =
    // -0.75.
    EXPECT_TRUE(closeTo(plane.intersect(cLine(cVector3(0, 0, 1), cVector3(0, 0.6f, 0.8f))),
                        cVector3(0, -0.75f, 0), 2));

    // A tilted plane: the crossing lies on it and on the line.
    const cLine tilted(cVector3(1, 1, 1), cVector3(1, 2, 2).normalized());
    const cLine line = cLine::through(cVector3(-3, 0, 4), cVector3(2, 1, -1));
    const cVector3 x = tilted.intersect(line);
    EXPECT_NEAR(tilted.signedDistance(x), 0, 8 * FLT_EPSILON);
    EXPECT_NEAR(line.distance(x), 0, 32 * FLT_EPSILON);
}

TEST(LineTest, Construction) {
    const cLine standard;
    EXPECT_TRUE(sameBits(standard.origin, 0, 0, 0));
    EXPECT_TRUE(sameBits(standard.direction, 1, 0, 0));
    // through scales the difference (0, 0, 3) to unit length, unlike the constructor below, which
    // keeps a direction of length 2.
    const cLine through = cLine::through(cVector3(1, 1, 1), cVector3(1, 1, 4));
    EXPECT_TRUE(sameBits(through.origin, 1, 1, 1));
    EXPECT_TRUE(sameBits(through.direction, 0, 0, 1));
    const cLine stored(cVector3(), cVector3(0, 0, 2));
    EXPECT_TRUE(sameBits(stored.direction, 0, 0, 2)) << "stored as given";
}

}  // namespace
