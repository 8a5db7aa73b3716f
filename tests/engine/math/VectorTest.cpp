/*
 * Checks the arithmetic, conversion, indexing and formatting of the two-, three- and
 * four-component vectors, with most cases on Vector3. Expected values are mostly small integers,
 * which floats hold exactly, so EXPECT_EQ can be used; results that involve a square root get a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

using namespace Engine;

TEST(VectorTest, NormalizingZeroOrTinyVectorGivesZeroWithoutNaN) {
    // The longest vector built here is 2e-7, the four-component one. It must count as zero, while
    // the next test normalizes a vector about 2.2e-3 long, so the cutoff has to lie between these
    // lengths.
    for (const float s : {0.0f, 1e-7f, -1e-8f}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Vector2(s, s).normalized(), Vector2::zero());
        EXPECT_EQ(Vector3(s, s, s).normalized(), Vector3::zero());
        EXPECT_EQ(Vector4(s, s, s, s).normalized(), Vector4::zero());
        Vector3 v(s, 0.0f, s);
        v.Normalize();
        EXPECT_EQ(v, Vector3::zero());
    }
}

TEST(VectorTest, NormalizedHasUnitLengthAndKeepsDirection) {
    const Vector3 cases[] = {{3, 4, 0}, {-1e-3f, 2e-3f, 0}, {1e6f, -1e6f, 1e6f}};
    for (const auto& v : cases) {
        SCOPED_TRACE(v.ToString());
        const Vector3 n = v.normalized();
        EXPECT_NEAR(n.magnitude(), 1.0f, 1e-6f);
        // The tolerance grows with the vector, because float error does: near a length of 1.7e6 it
        // allows about 1.7.
        EXPECT_TRUE(Vector3::Approximately(n * v.magnitude(), v, v.magnitude() * 1e-6f));
    }
    EXPECT_NEAR(Vector2(3, 4).normalized().x, 0.6f, 1e-6f);
    EXPECT_NEAR(Vector4(0, 0, 0, -2).normalized().w, -1.0f, 1e-6f);
}

TEST(VectorTest, IndexerReadsWritesAndRejectsBadIndex) {
    Vector3 v(1, 2, 3);
    // The indexer returns a reference on a mutable vector, so this assignment has to reach z.
    v[2] = 7;
    EXPECT_EQ(v.z, 7);
    EXPECT_EQ(v[0], 1);
    EXPECT_THROW(v[3], std::out_of_range);
    // A negative index must be refused as well, not only one past the end.
    EXPECT_THROW(v[-1], std::out_of_range);

    const Vector2 v2(5, 6);
    EXPECT_EQ(v2[1], 6);
    EXPECT_THROW(v2[2], std::out_of_range);

    const Vector4 v4(1, 2, 3, 4);
    EXPECT_EQ(v4[3], 4);
    EXPECT_THROW(v4[4], std::out_of_range);
}

TEST(VectorTest, ToStringUsesTwoDecimals) {
    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
    // -0.001 rounds to zero at two decimals and must print without a minus sign, which plain
    // printf formatting would keep.
    EXPECT_EQ(Vector3(-1.234f, -0.001f, 2.456f).ToString(), "(-1.23, 0.00, 2.46)");
    EXPECT_EQ(Vector2(0.5f, -10).ToString(), "(0.50, -10.00)");
    EXPECT_EQ(Vector4(1, 2, 3, 4).ToString(), "(1.00, 2.00, 3.00, 4.00)");
}

TEST(VectorTest, CrossFollowsLeftHandedAxes) {
    // Right, up and forward follow each other in a cycle; swapping the operands flips the sign, as
    // the last case shows.
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    EXPECT_EQ(Vector3::Cross(Vector3::forward(), Vector3::right()), Vector3::up());
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::right()), Vector3::back());
}

TEST(VectorTest, LerpClampsAndLerpUnclampedExtrapolates) {
    const Vector3 a(0, 0, 0), b(2, 4, -6);
    EXPECT_EQ(Vector3::Lerp(a, b, 0.5f), Vector3(1, 2, -3));
    EXPECT_EQ(Vector3::Lerp(a, b, 2.0f), b);
    EXPECT_EQ(Vector3::Lerp(a, b, -1.0f), a);
    // Twice the way from the origin to b is 2 * (2, 4, -6).
    EXPECT_EQ(Vector3::LerpUnclamped(a, b, 2.0f), Vector3(4, 8, -12));
    EXPECT_EQ(Vector2::Lerp({0, 0}, {1, 1}, 3.0f), Vector2(1, 1));
    EXPECT_EQ(Vector4::Lerp({}, {4, 4, 4, 4}, -3.0f), Vector4::zero());
}

TEST(VectorTest, ComponentWiseHelpers) {
    const Vector3 a(1, -5, 3), b(2, -6, 0);
    EXPECT_EQ(Vector3::Min(a, b), Vector3(1, -6, 0));
    EXPECT_EQ(Vector3::Max(a, b), Vector3(2, -5, 3));
    EXPECT_EQ(Vector3::Scale(a, b), Vector3(2, 30, 0));
    // 1*2 + (-5)*(-6) + 3*0 = 32.
    EXPECT_FLOAT_EQ(Vector3::Dot(a, b), 32.0f);
    EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {4, 5, 1}), 5.0f);
    EXPECT_EQ(Vector2::Max({1, 9}, {3, 2}), Vector2(3, 9));
    EXPECT_EQ(-a + a * 2.0f - a / 1.0f, Vector3::zero());
}

TEST(VectorTest, ConversionsAddOrDropTrailingComponents) {
    EXPECT_EQ(Vector3(Vector2(1, 2)), Vector3(1, 2, 0));
    EXPECT_EQ(Vector2(Vector3(1, 2, 3)), Vector2(1, 2));
    // The added w is 0, not 1.
    EXPECT_EQ(Vector4(Vector3(1, 2, 3)), Vector4(1, 2, 3, 0));
    EXPECT_EQ(Vector3(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
}

TEST(VectorTest, ApproximatelyUsesDistanceTolerance) {
    // The default tolerance must fall between a gap of about 1e-6 and one of 1e-3. Operator != is
    // stricter and still sees the smaller gap.
    EXPECT_TRUE(Vector3::Approximately({1, 2, 3}, {1, 2, 3.000001f}));
    EXPECT_FALSE(Vector3::Approximately({1, 2, 3}, {1, 2, 3.001f}));
    EXPECT_TRUE(Vector3::Approximately({1, 2, 3}, {1, 2, 3.001f}, 0.01f));
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.000001f));
}
