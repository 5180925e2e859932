#include <vectormatrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Bit-for-bit equality, so that a result off by one ulp, or -0 for +0, fails.
::testing::AssertionResult sameBits(const cVector3& actual, float x, float y, float z) {
    const float want[3] = {x, y, z};
    const float got[3] = {actual.getX(), actual.getY(), actual.getZ()};
    if (std::memcmp(want, got, sizeof want) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << x << ", "
           << y << ", " << z << ")";
}

TEST(Vector3Test, ConstructionAndAccess) {
    EXPECT_TRUE(sameBits(cVector3(), 0, 0, 0));
    EXPECT_TRUE(sameBits(cVector3(1, 2, 3), 1, 2, 3));
    const cVector3 a(-0.0f, 1e-30f, std::numeric_limits<float>::max());
    EXPECT_TRUE(sameBits(cVector3(a), -0.0f, 1e-30f, std::numeric_limits<float>::max()));
    static_assert(sizeof(cVector3) == 3 * sizeof(float), "three floats and nothing else");
}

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
    const Case cases[] = {{0.0f, false}, {0.00001f, false}, {-0.00001f, false},
                          {0.0001f, true}, {-0.0001f, true}, {2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisor);
        cVector3 v(1, -2, 3);
        const cVector3 returned = (v /= c.divisor);
        if (c.divides) {
            EXPECT_TRUE(sameBits(v, 1 / c.divisor, -2 / c.divisor, 3 / c.divisor));
        } else {
            EXPECT_TRUE(sameBits(v, 1, -2, 3));
        }
        EXPECT_TRUE(sameBits(returned, v.x, v.y, v.z));
    }
}

TEST(Vector3Test, DotAndCross) {
    EXPECT_EQ(cVector3(1, 2, 3) % cVector3(4, 5, 6), 32.0f);

    struct Case {
        cVector3 a, b, want;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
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
    EXPECT_NE(a % b, 0.0f);

    const cVector3 c = cross(cVector3(1e-4f, 1, 0), cVector3(1, 1e-4f, 0));
    EXPECT_EQ(c.getZ(), static_cast<float>(double(1e-4f) * double(1e-4f) - 1.0));

    // 3e19 squared overflows a float but not a double.
    EXPECT_EQ(cVector3(3e19f, 4e19f, 0).magnitude(),
              static_cast<float>(std::sqrt(double(3e19f) * 3e19f + double(4e19f) * 4e19f)));
}

TEST(Vector3Test, Magnitude) {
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
    const float m14 = static_cast<float>(std::sqrt(14.0));
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 0},
        {{0, 0.00001f, 0}, {1, 0, 0}, 0},  // float 1e-5 is below TINY
        {{0, -0.00001f, 0}, {1, 0, 0}, 0},
        {{0, 0.0001f, 0}, {0, 1, 0}, 0.0001f},
        {{3, 0, 4}, {3.0f / 5, 0, 4.0f / 5}, 5},
        {{1, 2, 3}, {1 / m14, 2 / m14, 3 / m14}, m14},
        {{0, 0, -7}, {0, 0, -1}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);

        cVector3 a = c.v;
        EXPECT_TRUE(sameBits(a.normalize(), c.unit.x, c.unit.y, c.unit.z));
        EXPECT_TRUE(sameBits(a, c.unit.x, c.unit.y, c.unit.z));

        cVector3 b = c.v;
        EXPECT_EQ(b.normalizeGetMagnitude(), c.lengthBefore);
        EXPECT_TRUE(sameBits(b, c.unit.x, c.unit.y, c.unit.z));

        const cVector3 d = c.v;
        EXPECT_TRUE(sameBits(d.normalized(), c.unit.x, c.unit.y, c.unit.z));
        EXPECT_TRUE(sameBits(d, c.v.x, c.v.y, c.v.z));
    }
}

}  // namespace
