/*
 * Checks matrices by what they do to points, and boxes by rays, overlap and growth. A TRS matrix
 * has to agree with scaling, rotating and then moving a point by hand, and projections have to
 * place known view points at the edges of clip space. Comparisons of computed vectors go through
 * tolerant helpers that print the values on failure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"

using namespace Engine;

namespace {

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    if (Vector3::Approximately(a, b, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

::testing::AssertionResult NearIdentity(const Matrix4x4& m, float tolerance = 1e-4f) {
    // Compares with 1 on the diagonal and 0 elsewhere, and prints the whole matrix at the first
    // element out of tolerance.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(m(r, c) - (r == c ? 1.0f : 0.0f)) > tolerance)
                return ::testing::AssertionFailure() << m.ToString();
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Matrix4x4Test, TrsMovesPointsAsTheTransformDoes) {
    const Vector3 position(1, 2, 3), scale(2, 3, 4);
    const Quaternion rotation = Quaternion::Euler(30, 45, 60);
    const Matrix4x4 m = Matrix4x4::TRS(position, rotation, scale);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(-2, 5, 0.5f)}) {
        Vector3 scaled = p;
        // Scale changes its object in place, so it works on a copy of p.
        scaled.Scale(scale);
        EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), position + rotation * scaled));
        EXPECT_TRUE(Near(m.MultiplyPoint(p), position + rotation * scaled));
        // Vectors are directions, so the translation is left out.
        EXPECT_TRUE(Near(m.MultiplyVector(p), rotation * scaled));
    }
    EXPECT_TRUE(NearIdentity(m * m.inverse()));
    EXPECT_TRUE(NearIdentity(m.inverse() * m));
    // Rotation and translation do not change volume, which leaves the product of the scales, 24.
    EXPECT_NEAR(m.determinant(), 2 * 3 * 4, 1e-3f);
    // a * b applies b first.
    const Matrix4x4 t = Matrix4x4::Translate({5, 0, 0}), s = Matrix4x4::Scale({2, 2, 2});
    // Scaling first gives 1 * 2 + 5 = 7; in the next line moving first gives (1 + 5) * 2 = 12.
    EXPECT_TRUE(Near((t * s).MultiplyPoint({1, 0, 0}), {7, 0, 0}));
    EXPECT_TRUE(Near((s * t).MultiplyPoint({1, 0, 0}), {12, 0, 0}));
    // A scale of zero cannot be undone, and inverse reports that with the zero matrix.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero());
    EXPECT_EQ(m.transpose().transpose(), m);
    EXPECT_EQ(m.GetRow(0).x, m(0, 0));
    EXPECT_EQ(m.GetColumn(3).x, 1.0f);
}

TEST(Matrix4x4Test, ProjectionsMapTheViewVolumeToClipSpace) {
    // The camera looks down -z of view space; near maps to -1, far to +1.
    const Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, 1, 101);
    EXPECT_TRUE(Near(p.MultiplyPoint({0, 0, -1}), {0, 0, -1}));
    EXPECT_TRUE(Near(p.MultiplyPoint({0, 0, -101}), {0, 0, 1}));
    // At 90 degrees the top of the near plane is at y = near; the aspect widens x.
    EXPECT_TRUE(Near(p.MultiplyPoint({2, 1, -1}), {1, 1, -1}));
    const Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -3, 3, 0.5f, 10.5f);
    EXPECT_TRUE(Near(o.MultiplyPoint({4, -3, -0.5f}), {1, -1, -1}));
    EXPECT_TRUE(Near(o.MultiplyPoint({0, 0, -10.5f}), {0, 0, 1}));
    EXPECT_TRUE(NearIdentity(p * p.inverse()));
}

TEST(BoundsTest, RaysContainmentAndGrowth) {
    // The arguments are centre and size, so this box spans -1 to 1 on each axis. A ray from z = -5
    // meets it after 4 units.
    const Bounds box({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3 origin, direction;
        bool hits;
        float distance;
    };
    // The diagonal ray reaches the edge at (-1, -1) after moving (4, 4), a length of sqrt(32).
    // Distances are thus in world units although the direction given is not of unit length.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, true, 4},    // straight on
        {{0, 0, 0}, {1, 0, 0}, true, 0},     // from inside
        {{0, 0, -5}, {0, 0, -1}, false, 0},  // pointing away
        {{0, 2, -5}, {0, 0, 1}, false, 0},   // passes above
        {{-5, 1, 0}, {1, 0, 0}, true, 4},    // grazes the top face
        {{-5, -5, 0}, {1, 1, 0}, true, std::sqrt(32.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.ToString() + " " + c.direction.ToString());
        const auto hit = box.IntersectRay(Ray(c.origin, c.direction));
        // Ends the test on a mismatch, before an empty result could be dereferenced below.
        ASSERT_EQ(hit.has_value(), c.hits);
        if (c.hits) {
            EXPECT_NEAR(*hit, c.distance, 1e-4f);
        }
    }
    Bounds b({0, 0, 0}, {0, 0, 0});
    b.Encapsulate(Vector3(1, 2, 3));
    // This box spans x from -2 to 0 and y and z from -1 to 1, so it lowers the minimum and leaves
    // the maximum at (1, 2, 3).
    b.Encapsulate(Bounds({-1, 0, 0}, {2, 2, 2}));
    EXPECT_TRUE(Near(b.min(), {-2, -1, -1}));
    EXPECT_TRUE(Near(b.max(), {1, 2, 3}));
    EXPECT_TRUE(b.Contains({0, 0, 0}));
    EXPECT_FALSE(b.Contains({0, 0, 4}));
    // The other box spans x from 1 to 2 and only touches the face at x = 1, which counts as
    // intersecting.
    EXPECT_TRUE(box.Intersects(Bounds({1.5f, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(box.Intersects(Bounds({3, 0, 0}, {1, 1, 1})));
    // The nearest point has x = 1, and (3 - 1) squared is 4.
    EXPECT_NEAR(box.SqrDistance({3, 0, 0}), 4.0f, 1e-5f);
}
