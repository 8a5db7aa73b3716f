#pragma once
// Base of the 2D shapes that 2D ray tests hit. They lie in the world's x-y plane: `offset` is in
// the object's own space, the shape turns with the object about z and scales with its lossy
// scale in x and y. A collider takes part while it is enabled and its object is active.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Vector2.h"
#include "engine/object/Component.h"
#include "engine/physics/RayShapes.h"
#include "engine/physics/RaycastHit2D.h"

namespace Engine {

class Collider2D : public Component {
    CORVANE_OBJECT(Collider2D, Component)
public:
    Collider2D();
    ~Collider2D() override;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool value);
    bool isTrigger() const { return m_isTrigger; }
    void set_isTrigger(bool value) { m_isTrigger = value; }
    const Vector2& offset() const { return m_offset; }
    void set_offset(const Vector2& value) { m_offset = value; }

    // The world-space box around the placed shape (no depth; at the object's z).
    virtual Bounds bounds() const = 0;
    // Whether a point of the plane lies in the placed shape (its outline included).
    virtual bool OverlapPoint(const Vector2& point) const = 0;

    // Enabled 2D colliders on active objects, in no particular order (entries may be null).
    static const std::vector<Collider2D*>& All();
    static Collider2D* FindByInstanceId(std::int64_t id);

    template <class R>
    static void Describe(R& r) {
        r.property("enabled", &Collider2D::enabled, &Collider2D::set_enabled);
        r.field("isTrigger", &Collider2D::m_isTrigger);
        r.field("offset", &Collider2D::m_offset);
    }

protected:
    friend class Physics2D;
    // The first point of a unit ray in the plane within maxDistance that lies in the shape; an
    // origin inside it is a hit at distance 0. Fills `hit` but for its collider and fraction.
    virtual bool IntersectRay(const Vector2& origin, const Vector2& direction, float maxDistance,
                              RaycastHit2D& hit) const = 0;
    static bool Report(const std::optional<RayShapes::Hit2D>& entry, const Vector2& origin,
                       const Vector2& direction, float maxDistance, RaycastHit2D& hit);

    // The placement of the shape: the offset in the world, the turn about z in degrees, the
    // magnitude of the scale in x and y, and the object's depth.
    Vector2 PlacedCenter() const;
    float PlacedAngle() const;
    Vector2 PlacedScale() const;
    float PlacedDepth() const;

    void OnAttached() override;
    void OnActivation(bool activeNow) override;
    void OnRemoved() override;

private:
    void UpdateRegistration();

    Vector2 m_offset;
    bool m_enabled = true;
    bool m_isTrigger = false;
    bool m_active = false;
    bool m_registered = false;
    bool m_known = false;
    std::size_t m_slot = 0;
};

} // namespace Engine
