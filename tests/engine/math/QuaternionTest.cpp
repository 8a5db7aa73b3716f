/*
 * Exercises rotations built from Euler angles, an axis and angle, a look direction or a pair of
 * vectors, then their composition, interpolation, comparison and conversion back to angles. Angles
 * are in degrees and the frame is left-handed with Y up. Most checks go through two helpers:
 * SameRotation judges two quaternions by where they send the axes, and Near judges two vectors
 * within a tolerance. Both return an AssertionResult, so a failure prints the values involved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Quaternion.h"

using namespace Engine;

namespace {

// Compares what the rotations do to the axes, so q and -q count as equal.
::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b,
                                        float tolerance = 1e-4f) {
    // The images of three independent axes fix a linear map, so agreement here means agreement on
    // other vectors too, within the tolerance.
    for (const Vector3& axis : {Vector3::right(), Vector3::up(), Vector3::forward()}) {
        if (!Vector3::Approximately(a * axis, b * axis, tolerance)) {
            return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    if (Vector3::Approximately(a, b, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

// Takes the shorter way round the circle: for 359 and 1, d is 358 and the result is 360 - 358 = 2.
// Without this an angle that lands just across the 0/360 seam would look a full turn wrong.
float AngleDiff(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

}  // namespace

// Within this pitch range one triple in [0, 360) describes the rotation, so the angles themselves
// can be compared. An x of 300 or 275 stands for -60 or -85.
TEST(QuaternionTest, EulerAnglesReturnCanonicalInputs) {
    // x within (-90, 90) (as [0, 360)), y and z anything: angles come back as given.
    const Vector3 cases[] = {{0, 0, 0},    {30, 45, 60},  {10, 350, 20}, {80, 200, 300},
                             {300, 10, 5}, {0, 90, 0},    {0, 0, 180},   {275, 179, 1},
                             {45, 0, 0},   {1, 359, 359}, {85, 120, 250}};
    for (const auto& e : cases) {
        SCOPED_TRACE(e.ToString());
        const Vector3 back = Quaternion::Euler(e).eulerAngles();
        EXPECT_LT(AngleDiff(back.x, e.x), 1e-3f);
        EXPECT_LT(AngleDiff(back.y, e.y), 1e-3f);
        EXPECT_LT(AngleDiff(back.z, e.z), 1e-3f);
    }
}

// Past 90 degrees of pitch another triple takes over: (120, 0, 0) is the same turn as (60, 180,
// 180). At exactly 90, yaw and roll share one line and only y - z matters, so (90, 10, 70) equals
// (90, 300, 0).
TEST(QuaternionTest, EulerAnglesReproduceTheRotationInRange) {
    // Non-canonical inputs and gimbal lock: the triple differs, the rotation must not.
    const Vector3 cases[] = {{90, 30, 0},      {-90, 0, 45},  {90, 10, 70},  {89.99f, 10, 20},
                             {120, 0, 0},      {45, -30, 400}, {180, 180, 180}, {-0.0001f, 0, 0},
                             {270, 359.9999f, 0}, {-45, -45, -45}};
    for (const auto& e : cases) {
        SCOPED_TRACE(e.ToString());
        const Quaternion q = Quaternion::Euler(e);
        const Vector3 angles = q.eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(angles[i], 0.0f);
            // The upper bound is strict because wrapping by adding 360 can break it: in float,
            // -0.00001 + 360 rounds to exactly 360.
            EXPECT_LT(angles[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quaternion::Euler(angles), q));
    }
}

TEST(QuaternionTest, EulerAppliesZThenXThenY) {
    const float x = 25, y = -70, z = 130;
    // The rightmost factor reaches the vector first, so the product is written Y, X, Z while the
    // turn about Z happens first.
    const Quaternion composed = Quaternion::AngleAxis(y, Vector3::up()) *
                                Quaternion::AngleAxis(x, Vector3::right()) *
                                Quaternion::AngleAxis(z, Vector3::forward());
    EXPECT_TRUE(SameRotation(Quaternion::Euler(x, y, z), composed, 1e-6f));
}

TEST(QuaternionTest, RotatesVectorsInLeftHandedYUpFrame) {
    struct Case {
        Quaternion q;
        Vector3 in, out;
    };
    // Pins axis signs and turn order by hand-checked results. In the 'Z before Y' row, Z takes up
    // to left and Y then takes left to forward; in the other order up would end at left. The (1,
    // 1, 1) axis is not unit length, and 120 degrees about it cycles right to up to forward. A
    // zero axis has no direction and must leave the vector alone.
    const Case cases[] = {
        {Quaternion::Euler(0, 90, 0), Vector3::forward(), Vector3::right()},
        {Quaternion::Euler(0, 90, 0), Vector3::right(), Vector3::back()},
        {Quaternion::Euler(90, 0, 0), Vector3::forward(), Vector3::down()},
        {Quaternion::Euler(0, 0, 90), Vector3::right(), Vector3::up()},
        {Quaternion::Euler(0, 90, 90), Vector3::up(), Vector3::forward()},  // Z before Y
        {Quaternion::Euler(0, 180, 0), {1, 2, 3}, {-1, 2, -3}},
        {Quaternion::AngleAxis(90, Vector3::up()), Vector3::forward(), Vector3::right()},
        {Quaternion::AngleAxis(120, {1, 1, 1}), Vector3::right(), Vector3::up()},
        {Quaternion::AngleAxis(45, Vector3::zero()), {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q.ToString());
        EXPECT_TRUE(Near(c.q * c.in, c.out));
    }
}

TEST(QuaternionTest, InverseUndoesRotationAndProductComposes) {
    const Quaternion a = Quaternion::Euler(10, 20, 30);
    // This axis is about 2.26 long, so the identities below must also hold when the caller has not
    // normalized it.
    const Quaternion b = Quaternion::AngleAxis(-75, {0.3f, -1, 2});
    const Vector3 v(1, -2, 0.5f);
    EXPECT_TRUE(SameRotation(a * Quaternion::Inverse(a), Quaternion::identity()));
    EXPECT_TRUE(Near(Quaternion::Inverse(a) * (a * v), v));
    // Fixes the meaning of the product: b acts first, then a.
    EXPECT_TRUE(Near((a * b) * v, a * (b * v)));
}

TEST(QuaternionTest, SlerpHitsEndpointsMidpointAndClamps) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0), a));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 1), b));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    // A quarter of 90 degrees is 22.5. This case separates slerp from a normalized straight blend,
    // which would give about 21.6; at the midpoint the two agree, so the line above cannot tell
    // them apart.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::AngleAxis(22.5f, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 7), b));
    // Unclamped, t = 2 carries on past b to twice its 90 degrees, where Slerp stops at b.
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2), Quaternion::AngleAxis(180, Vector3::up())));
    // -b is the same rotation; interpolation must still take the short way.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    // The dot product of a and negB is negative, about -0.71. Blending without flipping one sign
    // would go the other way round and end at -135 degrees instead of 45.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())));
    // Nearly identical inputs must not blow up.
    const Quaternion c = Quaternion::AngleAxis(0.001f, Vector3::right());
    // The half angle is so small that its cosine rounds to 1 in float; the usual slerp weights
    // would then divide zero by zero.
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, c, 0.5f), a));
}

TEST(QuaternionTest, AngleBetweenRotations) {
    const Quaternion a = Quaternion::Euler(0, 30, 0);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Euler(0, 120, 0)), 90.0f, 1e-3f);
    // A turn of 270 one way is 90 the other way, and the smaller angle is reported.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::AngleAxis(270, Vector3::right())), 90.0f, 1e-3f);
    // The half angle's cosine rounds to 1 in float here, so an acos of a float dot product would
    // give 0 and miss the tolerance.
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::AngleAxis(0.01f, Vector3::up()) * a), 0.01f, 1e-4f);
    EXPECT_EQ(Quaternion::Angle(a, a), 0.0f);
}

TEST(QuaternionTest, LookRotationPointsForwardAndKeepsUpright) {
    // Several of these are not unit length, which is why the result is compared with
    // d.normalized().
    const Vector3 directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-4, -1, 0.5f}};
    for (const auto& d : directions) {
        SCOPED_TRACE(d.ToString());
        const Quaternion q = Quaternion::LookRotation(d);
        EXPECT_TRUE(Near(q * Vector3::forward(), d.normalized()));
        EXPECT_NEAR((q * Vector3::right()).y, 0.0f, 1e-5f);  // no roll
        EXPECT_GT((q * Vector3::up()).y, 0.0f);
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
    // Degenerate input: no NaNs, still faces the right way where possible.
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
    // Up parallel to forward: the shortest turn from world forward, so up tips back.
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up()));
    EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up()) * Vector3::up(), Vector3::back()));
    EXPECT_TRUE(Near(Quaternion::LookRotation({0, -3, 0}) * Vector3::forward(), Vector3::down()));
    // The up hint may be parallel to forward in a direction other than world up. Roll is then
    // undefined, so only the forward direction is checked.
    EXPECT_TRUE(Near(Quaternion::LookRotation({1, 1, 0}, {2, 2, 0}) * Vector3::forward(),
                     Vector3(1, 1, 0).normalized()));
}

TEST(QuaternionTest, FromToRotationMapsFromOntoTo) {
    // Lengths must not matter, and opposite pairs need care: their cross product is zero and many
    // perpendicular axes would serve. The check therefore looks only at where 'from' lands, not at
    // the axis chosen.
    const std::pair<Vector3, Vector3> cases[] = {
        {{1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {-3, 0, 1}}, {{0, 0, 1}, {0, 0, -1}},
        {{1, 0, 0}, {-2, 0, 0}}, {{0, 5, 0}, {0, 1, 0}},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from.ToString() + " -> " + to.ToString());
        EXPECT_TRUE(Near(Quaternion::FromToRotation(from, to) * from.normalized(), to.normalized()));
    }
}

TEST(QuaternionTest, AngleAxisRoundTrip) {
    float angle = 0;
    Vector3 axis;
    // The axis comes back at unit length, and the sign stays in the axis: 130 about back, not -130
    // about forward.
    Quaternion::AngleAxis(130, {0, 0, -2}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 130.0f, 1e-3f);
    EXPECT_TRUE(Near(axis, Vector3::back()));
    Quaternion::identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    // Identity has no axis of its own, so whichever unit vector is returned is accepted.
    EXPECT_NEAR(axis.magnitude(), 1.0f, 1e-6f);
}

TEST(QuaternionTest, EqualityAndNormalization) {
    const Quaternion q = Quaternion::Euler(10, 20, 30);
    // Equality has to absorb a 0.0001 degree change, which moves the components by less than a
    // millionth, yet still notice one degree.
    EXPECT_EQ(q, Quaternion::Euler(10, 20, 30.0001f));
    EXPECT_NE(q, Quaternion::Euler(10, 20, 31));
    // A zero quaternion cannot be divided by its length; identity is the fallback.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).normalized(), Quaternion::identity());
    EXPECT_EQ(Quaternion(0, 2, 0, 0).normalized(), Quaternion(0, 1, 0, 0));
}
