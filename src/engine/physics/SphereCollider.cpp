/*
 * Puts a sphere in world space from the object's transform, then derives both its bounds and its
 * ray test from that one placement, so the two agree on centre and radius.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/object/Transform.h"
#include "engine/physics/RayShapes.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(SphereCollider, "SphereCollider")

namespace {
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
} // namespace

// Without a transform the scale counts as 1. Absolute values keep the radius from going negative
// on mirrored objects: radius 0.5 at scale (1, -3, 2) gives 0.5 * 3 = 1.5.
void SphereCollider::Place(Vector3& center, float& radius) const {
    const Transform* t = transform();
    const Vector3 s = t ? Abs(t->lossyScale()) : Vector3::one();
    center = t ? t->TransformPoint(m_center) : m_center;
    radius = std::fabs(m_radius) * std::max({s.x, s.y, s.z});
}

Bounds SphereCollider::bounds() const {
    Vector3 c;
    float r = 0;
    Place(c, r);
    return Bounds(c, Vector3(r, r, r) * 2.0f);
}

bool SphereCollider::IntersectRay(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    Vector3 c;
    float r = 0;
    Place(c, r);
    return Report(RayShapes::Sphere(ray.origin, ray.direction, c, r), ray, maxDistance, hit);
}

} // namespace Engine
