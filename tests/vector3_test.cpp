// SPDX-License-Identifier: MIT
#include "test_util.h"

#include <randomizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The copy of -0.0f is compared by its bits because == would take +0 for it. The size check rules
// out padding and a virtual table pointer.
TEST(Vector3Test, ConstructionAndAccess) {
    EXPECT_TRUE(sameBits(cVector3(), 0, 0, 0));
    EXPECT_TRUE(sameBits(cVector3(1, 2, 3), 1, 2, 3));
    const cVector3 a(-0.0f, 1e-30f, std::numeric_limits<float>::max());
    EXPECT_TRUE(sameBits(cVector3(a), -0.0f, 1e-30f, std::numeric_limits<float>::max()));
    static_assert(sizeof(cVector3) == 3 * sizeof(float), "three floats and nothing else");
}

// Each operator changes its left operand but returns a separate value, so a chained second
// operation must not reach the variable. For instance, c goes from (1, 1, 1) to (0, 1, 1), and
// subtracting the Y axis then alters only the returned copy.
TEST(Vector3Test, InPlaceOperationsReturnCopies) {
    cVector3 a;
    cVector3 b(3, 0, 4);
    (a = b).normalize();
    EXPECT_TRUE(sameBits(a, 3, 0, 4)) << "normalizing what = returned must not touch a";

    cVector3 c(1, 1, 1);
    (c -= cVector3(1, 0, 0)) -= cVector3(0, 1, 0);
    EXPECT_TRUE(sameBits(c, 0, 1, 1));

    cVector3 d(2, 4, 6);
    (d /= 2) /= 2;
    EXPECT_TRUE(sameBits(d, 1, 2, 3));

    cVector3 e(0, 0, 5);
    e.normalize() -= cVector3(0, 0, 1);
    EXPECT_TRUE(sameBits(e, 0, 0, 1));
}

TEST(Vector3Test, Arithmetic) {
    const cVector3 a(1, 2, 3), b(4, 6, 3);
    EXPECT_TRUE(sameBits(a + b, 5, 8, 6));
    EXPECT_TRUE(sameBits(a - b, -3, -4, 0));
    EXPECT_TRUE(sameBits(2.5f * a, 2.5f, 5, 7.5f));
    EXPECT_TRUE(sameBits(a * 2.5f, 2.5f, 5, 7.5f));
    EXPECT_TRUE(sameBits(a / 4, 0.25f, 0.5f, 0.75f));
    // Single precision at the end of each operation: 0.1f + 0.2f is not the float nearest 0.3.
    EXPECT_TRUE(sameBits(cVector3(0.1f, 0, 0) + cVector3(0.2f, 0, 0), 0.1f + 0.2f, 0, 0));

    // Binary division has no guard for small divisors, unlike /=: 1/0 gives infinity, 0/0 gives
    // NaN and -1/0 gives minus infinity. NaN equals nothing, itself included, hence isnan.
    const float inf = std::numeric_limits<float>::infinity();
    const cVector3 q = cVector3(1, 0, -1) / 0.0f;
    EXPECT_EQ(q.getX(), inf);
    EXPECT_TRUE(std::isnan(q.getY()));
    EXPECT_EQ(q.getZ(), -inf);
}

TEST(Vector3Test, DivideInPlaceGuardsTinyDivisors) {
    struct Case {
        float divisor;
        bool divides;
    };
    // The guard looks at the divisor's size and not its sign: 1e-5 leaves the vector alone, 1e-4
    // divides, and both signs behave alike.
    const Case cases[] = {{0.0f, false},   {0.00001f, false}, {-0.00001f, false},
                          {0.0001f, true}, {-0.0001f, true},  {2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        cVector3 v(1, -2, 3);
        const cVector3 returned = (v /= c.divisor);
        if (c.divides) {
            // The expected components are direct quotients; multiplying by a rounded reciprocal
            // could differ in the last bit.
            EXPECT_TRUE(sameBits(v, 1 / c.divisor, -2 / c.divisor, 3 / c.divisor));
        } else {
            EXPECT_TRUE(sameBits(v, 1, -2, 3));
        }
        // The returned copy must match v whether or not the division took place.
        EXPECT_TRUE(sameBits(returned, v.x, v.y, v.z));
    }
}

TEST(Vector3Test, DotAndCross) {
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(cVector3(1, 2, 3) % cVector3(4, 5, 6), 32.0f);

    struct Case {
        cVector3 a, b, want;
    };
    // The axis pairs fix the handedness: X cross Y is Z, and swapping the operands turns the sign.
    // For (1, 2, 3) and (4, 5, 6), x is 2*6 - 3*5 = -3. Zeros must come out as +0, since the
    // comparison is by bits.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}}, {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.x << " " << c.a.y << " " << c.a.z);
        EXPECT_TRUE(sameBits(cross(c.a, c.b), c.want.x, c.want.y, c.want.z));
    }
}

TEST(Vector3Test, SumsOfProductsAreFormedInDouble) {
    // In float, 1 + 1e-8 - 1 loses the small term; summed in double it survives the sum and
    // then rounds once to the float nearest 1e-8.
    const cVector3 a(1, 1e-4f, -1), b(1, 1e-4f, 1);
    const double exact = 1.0 + double(1e-4f) * double(1e-4f) - 1.0;
    EXPECT_EQ(a % b, static_cast<float>(exact));
    // This shows that the small term survived, so the equality above cannot hold merely because
    // both sides are zero.
    EXPECT_NE(a % b, 0.0f);

    const cVector3 c = cross(cVector3(1e-4f, 1, 0), cVector3(1, 1e-4f, 0));
    EXPECT_EQ(c.getZ(), static_cast<float>(double(1e-4f) * double(1e-4f) - 1.0));

    // 3e19 squared overflows a float but not a double.
    EXPECT_EQ(cVector3(3e19f, 4e19f, 0).magnitude(),
              static_cast<float>(std::sqrt(double(3e19f) * 3e19f + double(4e19f) * 4e19f)));
}

TEST(Vector3Test, Magnitude) {
    // 9 + 16 + 144 = 169, whose root is exactly 13, so no tolerance is needed.
    EXPECT_EQ(cVector3(3, 4, 12).magnitude(), 13.0f);
    EXPECT_EQ(cVector3(1, 2, 3).magnitude(), static_cast<float>(std::sqrt(14.0)));
    EXPECT_EQ(cVector3().magnitude(), 0.0f);
}

TEST(Vector3Test, NormalizationFamily) {
    struct Case {
        cVector3 v;
        cVector3 unit;
        float lengthBefore;  // what normalizeGetMagnitude returns
    };
    // The length is rounded to float before the components are divided by it; dividing by the
    // double could change a last bit.
    const float m14 = static_cast<float>(std::sqrt(14.0));
    // A vector shorter than TINY has no usable direction: it becomes the X axis and its length is
    // reported as 0, not as its true small value. A length of 1e-4 is already enough for a normal
    // division.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 0},
        {{0, 0.00001f, 0}, {1, 0, 0}, 0},  // float 1e-5 is below TINY
        {{0, -0.00001f, 0}, {1, 0, 0}, 0},
        {{0, 0.0001f, 0}, {0, 1, 0}, 0.0001f},
        {{3, 0, 4}, {3.0f / 5, 0, 4.0f / 5}, 5},
        {{1, 2, 3}, {1 / m14, 2 / m14, 3 / m14}, m14},
        {{0, 0, -7}, {0, 0, -1}, 7},
    };
    // The three forms must agree to the bit; they differ only in what they return and in whether
    // they change the vector.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);

        cVector3 a = c.v;
        EXPECT_TRUE(sameBits(a.normalize(), c.unit.x, c.unit.y, c.unit.z));
        EXPECT_TRUE(sameBits(a, c.unit.x, c.unit.y, c.unit.z));

        cVector3 b = c.v;
        EXPECT_EQ(b.normalizeGetMagnitude(), c.lengthBefore);
        EXPECT_TRUE(sameBits(b, c.unit.x, c.unit.y, c.unit.z));

        // Being const, d also proves that normalized can be called on a vector that must not
        // change.
        const cVector3 d = c.v;
        EXPECT_TRUE(sameBits(d.normalized(), c.unit.x, c.unit.y, c.unit.z));
        EXPECT_TRUE(sameBits(d, c.v.x, c.v.y, c.v.z));
    }
}

TEST(Vector3Test, Constants) {
    EXPECT_TRUE(sameBits(cVector3::ZERO, 0, 0, 0));
    EXPECT_TRUE(sameBits(cVector3::XAXIS, 1, 0, 0));
    EXPECT_TRUE(sameBits(cVector3::YAXIS, 0, 1, 0));
    EXPECT_TRUE(sameBits(cVector3::ZAXIS, 0, 0, 1));
    EXPECT_EQ(cVector3::PRACTICALLY_ZERO, 0.001f);
    // Only the order of the two thresholds is checked here, not the value of TINY.
    EXPECT_GT(cVector3::PRACTICALLY_ZERO, cVector3::TINY);
}

TEST(Vector3Test, Distance) {
    // The differences are 3, 4 and 0, so the distance is exactly 5 in either order, for both the
    // free function and the member.
    const cVector3 a(1, 2, 3), b(4, 6, 3);
    EXPECT_EQ(distance(a, b), 5.0f);
    EXPECT_EQ(distance(b, a), 5.0f);
    EXPECT_EQ(a.distance(b), 5.0f);
    EXPECT_EQ(b.distance(a), 5.0f);
    EXPECT_EQ(a.distance(a), 0.0f);
    // The differences are floats: 1e8 + 1 - 1e8 loses the 1.
    EXPECT_EQ(distance(cVector3(1e8f + 1, 0, 0), cVector3(1e8f, 0, 0)), 0.0f);
}

TEST(Vector3Test, AngleBetween) {
    const float pi = static_cast<float>(M_PI), halfPi = static_cast<float>(M_PI / 2);
    struct Case {
        cVector3 a, b;
        float want;
    };
    // An angle with a zero vector is defined as 0. Lengths do not matter: (1, 0, 0) and (0, 3, 0)
    // still give half pi. A vector against itself need not give exactly 0, because the float
    // cosine can land just below 1.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 0},
        {{1, 0, 0}, {0, 0, 0}, 0},
        {{1, 0, 0}, {1, 0, 0}, 0},
        {{1, 0, 0}, {0, 3, 0}, halfPi},
        {{1, 0, 0}, {-2, 0, 0}, pi},
        {{1, 1, 1}, {2, 2, 2}, 0},
        {{1, 2, 3}, {1, 2, 3}, static_cast<float>(std::acos(double(1 - FLT_EPSILON / 2)))},
        {{1, 10, 0}, {1, 10, 0}, 0},  // a float cosine just above 1, clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.a.x << c.a.y << c.a.z << " " << c.b.x << c.b.y << c.b.z);
        EXPECT_EQ(angleBetween(c.a, c.b), c.want);
    }
    // Near 1, acos(1 - h) is about the square root of 2h. With h = FLT_EPSILON / 2, about 5.96e-8,
    // that gives 3.4527e-4, a visible angle from a single rounding step.
    EXPECT_NEAR(angleBetween(cVector3(1, 2, 3), cVector3(1, 2, 3)), 3.4527e-4, 1e-8);
}

TEST(Vector3Test, PlanarAngleAndPerpendicular) {
    const float twoPi = 6.28318530717958f;
    struct Case {
        cVector3 v;
        float angle;
    };
    // z is ignored, and negative results of atan2 are moved up by a full turn: (0, -1) gives -pi/2
    // and then 3 pi/2. The expected value rounds to float twice, once after atan2 and once after
    // the addition.
    const Case cases[] = {
        {{1, 0, 7}, 0},
        {{0, 1, -7}, static_cast<float>(std::atan2(1.0, 0.0))},
        {{-1, 0, 0}, static_cast<float>(M_PI)},
        {{0, -1, 3}, static_cast<float>(float(std::atan2(-1.0, 0.0)) + 6.28318530717958)},
        {{0, 0, 5}, 0},
        {{1, -1e-10f, 0}, 0},  // wraps: float(2 pi - 1e-10) is float(2 pi)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << " " << c.v.y);
        EXPECT_EQ(c.v.planarAngle(), c.angle);
        // The range excludes the full turn itself, so a sum that rounds up to it has to become 0.
        EXPECT_LT(c.v.planarAngle(), twoPi);
    }
    EXPECT_NEAR(cVector3(0, -1, 0).planarAngle(), 3 * M_PI / 2, 1e-6);

    // A quarter turn counterclockwise maps (x, y) to (-y, x) and drops z, without normalizing.
    // When x and y are both zero, the result is the X axis.
    EXPECT_TRUE(sameBits(cVector3(3, 4, 5).planarPerpendicular(), -4, 3, 0));
    EXPECT_TRUE(sameBits(cVector3(0, 2, 0).planarPerpendicular(), -2, 0, 0));
    EXPECT_TRUE(sameBits(cVector3(0, 0, 5).planarPerpendicular(), 1, 0, 0));
}

TEST(Vector3Test, ZeroTinyComponentsAndSetMagnitude) {
    // Small components of either sign become +0; a remaining -0 would fail the comparison by bits.
    cVector3 v(0.000001f, -0.5f, -0.000009f);
    EXPECT_TRUE(sameBits(v.zeroTinyComponents(), 0, -0.5f, 0));
    EXPECT_TRUE(sameBits(v, 0, -0.5f, 0));
    // The limit lies between 1e-5, which is cleared, and 1e-4, which is kept.
    cVector3 w(0.00001f, 0.0001f, -0.00001f);
    w.zeroTinyComponents();
    EXPECT_TRUE(sameBits(w, 0, 0.0001f, 0));

    struct Case {
        cVector3 v;
        float s;
        cVector3 want;
    };
    // A zero vector takes the X axis as its direction, so magnitude 2 gives (2, 0, 0). A negative
    // magnitude reverses the direction. In the last case the unit vector is rounded first and then
    // scaled, which is why 10 * (3.0f / 5) is written out instead of 6.
    const Case cases[] = {{{0, 0, 0}, 2, {2, 0, 0}},
                          {{0, 3, 0}, -2, {-0.0f, -2, -0.0f}},  // -2 times 0 is -0
                          {{3, 0, 4}, 10, {10 * (3.0f / 5), 0, 10 * (4.0f / 5)}}};
    for (const Case& c : cases) {
        cVector3 a = c.v;
        a.setMagnitude(c.s);
        EXPECT_TRUE(sameBits(a, c.want.x, c.want.y, c.want.z));
    }
}

TEST(Vector3Test, RandomDirectionDrawsFromTheSharedGenerator) {
    // This is a copy of the shared generator, so drawing from it does not advance the shared one,
    // and the test works from whatever state that one is in.
    cRandomizer reference = *cRandomizer::sharedRandomizer();
    for (int i = 0; i < 3; i++) {
        float x, y, z;
        reference.randomUnitVector(x, y, z);
        const cVector3 d = randomDirection();
        EXPECT_TRUE(sameBits(d, x, y, z));
        EXPECT_NEAR(d.magnitude(), 1.0, 2 * FLT_EPSILON);
    }
    // Equal final states show that randomDirection used exactly as many draws as randomUnitVector,
    // which matching vectors alone would not prove for the last round.
    EXPECT_EQ(cRandomizer::sharedRandomizer()->state, reference.state);
}

}  // namespace
