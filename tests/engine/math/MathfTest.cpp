/*
 * Checks the scalar helpers with small tables of inputs and results, using a tolerance where
 * rounding can differ. The wrapping functions must respect the ends of their ranges, and the
 * clamped forms must stay inside theirs. SmoothDamp keeps its state in the caller's velocity
 * variable, so its tests run it step by step and inspect both value and velocity.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "engine/math/MathUtil.h"

using namespace Engine;

TEST(MathfTest, RepeatWrapsIntoHalfOpenRange) {
    const std::tuple<float, float, float> cases[] = {
        {5, 360, 5}, {-1, 360, 359}, {720, 360, 0}, {370, 360, 10}, {-360, 360, 0}, {2.5f, 1, 0.5f},
    };
    for (const auto& [t, length, expected] : cases) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(Mathf::Repeat(t, length), expected, 1e-4f);
    }
    // Adding 360 to a tiny negative number rounds to exactly 360 in float, which would fall
    // outside the half-open range.
    for (const float tiny : {-1e-6f, -1e-30f, -Mathf::Epsilon}) {
        const float r = Mathf::Repeat(tiny, 360);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 360.0f);
    }
}

TEST(MathfTest, PingPongAndDeltaAngle) {
    // With length 2 the pattern repeats every 4: 3 is on the way back down and gives 1.
    const std::tuple<float, float> pingPong[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}, {5, 1}, {-1, 1}};
    for (const auto& [t, expected] : pingPong) EXPECT_NEAR(Mathf::PingPong(t, 2), expected, 1e-5f) << t;

    // The result is the shortest signed turn: 350 - 10 = 340 becomes -20. A half turn stays +180.
    const std::tuple<float, float, float> delta[] = {
        {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 190, -170}, {-720, 45, 45}, {90, 90, 0},
    };
    for (const auto& [from, to, expected] : delta) {
        EXPECT_NEAR(Mathf::DeltaAngle(from, to), expected, 1e-4f) << from << " -> " << to;
    }
}

TEST(MathfTest, ClampLerpAndInverseLerp) {
    EXPECT_EQ(Mathf::Clamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(-3, 0, 10), 0);
    EXPECT_EQ(Mathf::Clamp01(-0.5f), 0.0f);
    EXPECT_EQ(Mathf::Lerp(10, 20, 1.5f), 20.0f);
    EXPECT_EQ(Mathf::LerpUnclamped(10, 20, 1.5f), 25.0f);
    EXPECT_EQ(Mathf::InverseLerp(10, 20, 15), 0.5f);
    // (25 - 20) / (10 - 20) = -0.5 is clamped to 0. Equal ends, as in the next line, give 0
    // instead of dividing by zero.
    EXPECT_EQ(Mathf::InverseLerp(20, 10, 25), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 3), 0.0f);
}

TEST(MathfTest, MoveTowardsNeverOvershoots) {
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 30), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(5, -5, 2), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(5, 5, 1), 5.0f);
}

TEST(MathfTest, ApproximatelyAndSign) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    // The tolerance grows with the operands, so 0.5 is negligible next to a million.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.1f), -1.0f);
    EXPECT_NEAR(90 * Mathf::Deg2Rad, Mathf::PI / 2, 1e-7f);
    EXPECT_NEAR(Mathf::PI * Mathf::Rad2Deg, 180.0f, 1e-4f);
}

TEST(MathfTest, SmoothDampSettlesOnTargetWithoutOvershoot) {
    for (const float target : {10.0f, -3.0f}) {
        SCOPED_TRACE(target);
        float value = 0, velocity = 0;
        for (int i = 0; i < 300; ++i) {
            const float next = Mathf::SmoothDamp(value, target, velocity, 0.3f, Mathf::Infinity, 1.0f / 60);
            EXPECT_LE(std::fabs(target - next), std::fabs(target - value));  // never moves away
            // The product turns negative once next passes the target, whichever sign the target
            // has.
            EXPECT_GE((target - next) * target, 0.0f);                       // never passes target
            value = next;
        }
        EXPECT_NEAR(value, target, 1e-3f);
        EXPECT_NEAR(velocity, 0.0f, 1e-2f);
    }
}

TEST(MathfTest, SmoothDampRespectsMaxSpeedAndZeroDeltaTime) {
    float velocity = 0;
    float value = 0;
    for (int i = 0; i < 60; ++i) value = Mathf::SmoothDamp(value, 1000, velocity, 0.1f, 5, 1.0f / 60);
    EXPECT_LT(value, 5.5f);  // about one second at 5 units per second
    EXPECT_GT(value, 4.0f);

    // Arriving fast enough to overshoot lands on the target and stops there.
    velocity = 100;
    EXPECT_EQ(Mathf::SmoothDamp(0, 1, velocity, 0.5f, Mathf::Infinity, 0.1f), 1.0f);
    EXPECT_EQ(velocity, 0.0f);

    // With no elapsed time both value and velocity must come back unchanged.
    velocity = 2;
    EXPECT_EQ(Mathf::SmoothDamp(3, 10, velocity, 1, 100, 0), 3.0f);
    EXPECT_EQ(velocity, 2.0f);
}
