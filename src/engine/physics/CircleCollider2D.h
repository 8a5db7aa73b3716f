#pragma once
// A circle collider in the x-y plane: `radius` around the offset, scaled by the larger of the
// object's x and y scale.
#include "engine/physics/Collider2D.h"

namespace Engine {

class CircleCollider2D final : public Collider2D {
    CORVANE_OBJECT(CircleCollider2D, Collider2D)
public:
    float radius() const { return m_radius; }
    void set_radius(float value) { m_radius = value; }

    Bounds bounds() const override;
    bool OverlapPoint(const Vector2& point) const override;

    template <class R>
    static void Describe(R& r) {
        r.field("radius", &CircleCollider2D::m_radius);
    }

protected:
    bool IntersectRay(const Vector2& origin, const Vector2& direction, float maxDistance,
                      RaycastHit2D& hit) const override;

private:
    float PlacedRadius() const;

    float m_radius = 0.5f;
};

} // namespace Engine
