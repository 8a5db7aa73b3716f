/*
 * Tests points and rays against a turned rectangle and computes its bounds. The centre, angle and
 * scale come from the Placed helpers of Collider2D and are read again on each call.
 */
#include "engine/physics/BoxCollider2D.h"

#include <cmath>

#include "engine/math/MathUtil.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(BoxCollider2D, "BoxCollider2D")

Vector2 BoxCollider2D::PlacedHalfSize() const {
    const Vector2 s = Vector2::Scale(m_size, PlacedScale());
    return {std::fabs(s.x) * 0.5f, std::fabs(s.y) * 0.5f};
}

Bounds BoxCollider2D::bounds() const {
    const Vector2 half = PlacedHalfSize();
    const float radians = PlacedAngle() * Mathf::Deg2Rad;
    // Absolute values make the extents cover the farthest corner whatever the quadrant of the
    // angle.
    const float c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const Vector2 center = PlacedCenter();
    Bounds b;
    b.center = Vector3(center.x, center.y, PlacedDepth());
    // At 90 degrees, half sizes (2, 1) become extents (1, 2); the box is flat in z.
    b.extents = Vector3(c * half.x + s * half.y, s * half.x + c * half.y, 0.0f);
    return b;
}

bool BoxCollider2D::OverlapPoint(const Vector2& point) const { return RayShapes::InBox2D(point, PlacedCenter(), PlacedAngle(), PlacedHalfSize()); }

bool BoxCollider2D::IntersectRay(const Vector2& origin, const Vector2& direction, float maxDistance,
                                 RaycastHit2D& hit) const {
    return Report(RayShapes::Box2D(origin, direction, PlacedCenter(), PlacedAngle(), PlacedHalfSize()), origin,
                  direction, maxDistance, hit);
}

} // namespace Engine
