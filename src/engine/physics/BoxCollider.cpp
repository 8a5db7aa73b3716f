/*
 * Places a box in world space from the object's transform, then derives both its bounds and its
 * ray test from that placement. Nothing is cached, so a moved object is seen at its new place on
 * the next call.
 */
#include "engine/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/object/Transform.h"
#include "engine/physics/RayShapes.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(BoxCollider, "BoxCollider")

namespace {
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
} // namespace

BoxCollider::Placed BoxCollider::Place() const {
    const Transform* t = transform();
    if (!t) return {m_center, Quaternion::identity(), Abs(m_size) * 0.5f};
    // Magnitudes are taken after scaling, so a size of -4 under a scale of 0.5 gives a half size
    // of 1.
    return {t->TransformPoint(m_center), t->rotation(), Abs(Vector3::Scale(m_size, t->lossyScale())) * 0.5f};
}

Bounds BoxCollider::bounds() const {
    const Placed p = Place();
    // The box's half axes, each projected onto the world axes.
    const Vector3 ax = p.rotation * Vector3(p.half.x, 0, 0);
    const Vector3 ay = p.rotation * Vector3(0, p.half.y, 0);
    const Vector3 az = p.rotation * Vector3(0, 0, p.half.z);
    Bounds b;
    b.center = p.center;
    // A box with half sizes of 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 along x.
    b.extents = Abs(ax) + Abs(ay) + Abs(az);
    return b;
}

bool BoxCollider::IntersectRay(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Placed p = Place();
    return Report(RayShapes::Box(ray.origin, ray.direction, p.center, p.rotation, p.half), ray, maxDistance, hit);
}

} // namespace Engine
