#pragma once
// A box collider: `center` and `size` in the object's own space. The placed box turns with the
// object and is scaled by its lossy scale along the box's axes.
#include "engine/physics/Collider.h"

namespace Engine {

class BoxCollider final : public Collider {
    CORVANE_OBJECT(BoxCollider, Collider)
public:
    const Vector3& center() const { return m_center; }
    void set_center(const Vector3& value) { m_center = value; }
    // Negative sizes count as their magnitude.
    const Vector3& size() const { return m_size; }
    void set_size(const Vector3& value) { m_size = value; }

    Bounds bounds() const override;

    template <class R>
    static void Describe(R& r) {
        r.field("center", &BoxCollider::m_center);
        r.field("size", &BoxCollider::m_size);
    }

protected:
    bool IntersectRay(const Ray& unitRay, float maxDistance, RaycastHit& hit) const override;

private:
    struct Placed {
        Vector3 center;
        Quaternion rotation;
        Vector3 half;
    };
    Placed Place() const;

    Vector3 m_center;
    Vector3 m_size{1.0f, 1.0f, 1.0f};
};

} // namespace Engine
