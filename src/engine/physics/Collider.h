#pragma once
// Base of the 3D shapes ray tests hit. A collider takes part while it is enabled and its object
// is active; its shape is placed by its object's transform each time it is tested.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Ray.h"
#include "engine/object/Component.h"
#include "engine/physics/RayShapes.h"
#include "engine/physics/RaycastHit.h"

namespace Engine {

class Collider : public Component {
    CORVANE_OBJECT(Collider, Component)
public:
    Collider();
    ~Collider() override;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool value);
    // A trigger is hit by ray tests unless Physics::queriesHitTriggers is turned off.
    bool isTrigger() const { return m_isTrigger; }
    void set_isTrigger(bool value) { m_isTrigger = value; }

    // The world-space box around the placed shape.
    virtual Bounds bounds() const = 0;

    // This collider alone against the ray, whatever its layer; false (and `hit` untouched) when
    // it is not taking part or the ray misses it within maxDistance.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // Enabled colliders on active objects, in no particular order (entries may be null).
    static const std::vector<Collider*>& All();
    // A live collider by instance id, or null.
    static Collider* FindByInstanceId(std::int64_t id);

    // Documents give the shape's values as fields; `enabled` goes through its setter.
    template <class R>
    static void Describe(R& r) {
        r.property("enabled", &Collider::enabled, &Collider::set_enabled);
        r.field("isTrigger", &Collider::m_isTrigger);
    }

protected:
    friend class Physics;
    // The first entry of a unit ray into the placed shape within maxDistance, filling `hit`
    // (all but its collider); a ray from inside the shape does not hit it.
    virtual bool IntersectRay(const Ray& unitRay, float maxDistance, RaycastHit& hit) const = 0;
    // Fills `hit` from a shape's entry when it lies within maxDistance.
    static bool Report(const std::optional<RayShapes::Hit>& entry, const Ray& unitRay, float maxDistance,
                       RaycastHit& hit);

    void OnAttached() override;
    void OnActivation(bool activeNow) override;
    void OnRemoved() override;

private:
    void UpdateRegistration();

    bool m_enabled = true;
    bool m_isTrigger = false;
    bool m_active = false;
    bool m_registered = false;
    bool m_known = false;  // listed by instance id
    std::size_t m_slot = 0;
};

} // namespace Engine
