/*
 * Reduces a capsule to a world-space segment and a radius, which both the bounds and the ray test
 * use. The segment is rebuilt from the transform on each call.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Exceptions.h"
#include "engine/object/Transform.h"
#include "engine/physics/RayShapes.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(CapsuleCollider, "CapsuleCollider")

namespace {
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
} // namespace

void CapsuleCollider::set_direction(int value) {
    if (value < 0 || value > 2)
        throw ArgumentException("a capsule's direction is 0 (x), 1 (y) or 2 (z), not " + std::to_string(value));
    m_direction = value;
}

void CapsuleCollider::Place(Vector3& a, Vector3& b, float& radius) const {
    const Transform* t = transform();
    const Vector3 s = t ? Abs(t->lossyScale()) : Vector3::one();
    // The direction is also described as a plain field, which bypasses the check in set_direction;
    // clamping keeps the axis indexes valid.
    const int along = std::clamp(m_direction, 0, 2);
    Vector3 axis;
    axis[along] = 1.0f;
    // The modulo picks the two other axes: for z (2) they are 0 and 1.
    const float across = std::max(s[(along + 1) % 3], s[(along + 2) % 3]);
    radius = std::fabs(m_radius) * across;
    const float height = std::fabs(m_height) * s[along];
    // The caps are part of the height: height 2 and radius 0.5 give 0.5, while height 0.5 gives 0,
    // so both ends meet in a sphere.
    const float half = std::max(height * 0.5f - radius, 0.0f);
    const Vector3 center = t ? t->TransformPoint(m_center) : m_center;
    const Vector3 worldAxis = t ? t->rotation() * axis : axis;
    a = center - worldAxis * half;
    b = center + worldAxis * half;
}

Bounds CapsuleCollider::bounds() const {
    Vector3 a, b;
    float r = 0;
    Place(a, b, r);
    Bounds out;
    out.SetMinMax(Vector3::Min(a, b) - Vector3(r, r, r), Vector3::Max(a, b) + Vector3(r, r, r));
    return out;
}

bool CapsuleCollider::IntersectRay(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    Vector3 a, b;
    float r = 0;
    Place(a, b, r);
    return Report(RayShapes::Capsule(ray.origin, ray.direction, a, b, r), ray, maxDistance, hit);
}

} // namespace Engine
