#pragma once
// A sphere collider: `center` in the object's own space and `radius`, scaled by the largest
// axis of the object's lossy scale (the sphere stays round).
#include "engine/physics/Collider.h"

namespace Engine {

class SphereCollider final : public Collider {
    CORVANE_OBJECT(SphereCollider, Collider)
public:
    const Vector3& center() const { return m_center; }
    void set_center(const Vector3& value) { m_center = value; }
    float radius() const { return m_radius; }
    void set_radius(float value) { m_radius = value; }

    Bounds bounds() const override;

    template <class R>
    static void Describe(R& r) {
        r.field("center", &SphereCollider::m_center);
        r.field("radius", &SphereCollider::m_radius);
    }

protected:
    bool IntersectRay(const Ray& unitRay, float maxDistance, RaycastHit& hit) const override;

private:
    void Place(Vector3& center, float& radius) const;

    Vector3 m_center;
    float m_radius = 0.5f;
};

} // namespace Engine
