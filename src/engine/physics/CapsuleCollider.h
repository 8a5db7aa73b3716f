#pragma once
// A capsule collider: a cylinder with hemispherical ends along one of the object's axes
// (`direction` 0 = x, 1 = y, 2 = z). `height` is end to end, caps included; a height below
// twice the radius leaves a sphere. The height scales with the object along the capsule's axis,
// the radius with the larger of the two other axes.
#include "engine/physics/Collider.h"

namespace Engine {

class CapsuleCollider final : public Collider {
    CORVANE_OBJECT(CapsuleCollider, Collider)
public:
    const Vector3& center() const { return m_center; }
    void set_center(const Vector3& value) { m_center = value; }
    float radius() const { return m_radius; }
    void set_radius(float value) { m_radius = value; }
    float height() const { return m_height; }
    void set_height(float value) { m_height = value; }
    // Values other than 0, 1 and 2 throw ArgumentException (a document's other values count as
    // the nearest of them).
    int direction() const { return m_direction; }
    void set_direction(int value);

    Bounds bounds() const override;

    template <class R>
    static void Describe(R& r) {
        r.field("center", &CapsuleCollider::m_center);
        r.field("radius", &CapsuleCollider::m_radius);
        r.field("height", &CapsuleCollider::m_height);
        r.field("direction", &CapsuleCollider::m_direction);
    }

protected:
    bool IntersectRay(const Ray& unitRay, float maxDistance, RaycastHit& hit) const override;

private:
    // The placed segment between the centres of the two end spheres, and the radius.
    void Place(Vector3& a, Vector3& b, float& radius) const;

    Vector3 m_center;
    float m_radius = 0.5f;
    float m_height = 2.0f;
    int m_direction = 1;
};

} // namespace Engine
