/*
 * Tests points and rays against a circle that stays round under uneven scaling. Its centre, depth
 * and scale come from Collider2D.
 */
#include "engine/physics/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(CircleCollider2D, "CircleCollider2D")

float CircleCollider2D::PlacedRadius() const {
    const Vector2 s = PlacedScale();
    // PlacedScale() has already removed the signs, so max picks the larger magnitude: radius 0.5
    // under scale (-3, 2) gives 1.5.
    return std::fabs(m_radius) * std::max(s.x, s.y);
}

Bounds CircleCollider2D::bounds() const {
    const Vector2 center = PlacedCenter();
    const float r = PlacedRadius();
    // Passes the full diameter, not the radius, for x and y.
    return Bounds(Vector3(center.x, center.y, PlacedDepth()), Vector3(2 * r, 2 * r, 0));
}

bool CircleCollider2D::OverlapPoint(const Vector2& point) const { return RayShapes::InCircle(point, PlacedCenter(), PlacedRadius()); }

bool CircleCollider2D::IntersectRay(const Vector2& origin, const Vector2& direction, float maxDistance,
                                    RaycastHit2D& hit) const {
    return Report(RayShapes::Circle(origin, direction, PlacedCenter(), PlacedRadius()), origin, direction,
                  maxDistance, hit);
}

} // namespace Engine
