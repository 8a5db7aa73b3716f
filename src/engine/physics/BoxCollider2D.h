#pragma once
// A rectangle collider in the x-y plane: `size` around the offset, turned and scaled with the
// object.
#include "engine/physics/Collider2D.h"

namespace Engine {

class BoxCollider2D final : public Collider2D {
    CORVANE_OBJECT(BoxCollider2D, Collider2D)
public:
    const Vector2& size() const { return m_size; }
    void set_size(const Vector2& value) { m_size = value; }

    Bounds bounds() const override;
    bool OverlapPoint(const Vector2& point) const override;

    template <class R>
    static void Describe(R& r) {
        r.field("size", &BoxCollider2D::m_size);
    }

protected:
    bool IntersectRay(const Vector2& origin, const Vector2& direction, float maxDistance,
                      RaycastHit2D& hit) const override;

private:
    Vector2 PlacedHalfSize() const;

    Vector2 m_size{1.0f, 1.0f};
};

} // namespace Engine
