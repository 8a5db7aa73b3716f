#pragma once
// Ray tests against the 2D colliders, in the world's x-y plane. They see the colliders that are
// enabled on active objects whose layer is in the mask; the direction is made unit length (a
// zero direction, a negative or NaN distance hit nothing). A ray that starts inside a collider
// hits it at its origin (distance 0, the normal facing the ray) unless queriesStartInColliders
// is off; triggers are hit unless queriesHitTriggers is off.
#include "engine/math/Vector2.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit2D.h"

namespace Engine {

class Physics2D {
public:
    static constexpr int DefaultRaycastLayers = Physics::DefaultRaycastLayers;
    static constexpr int AllLayers = Physics::AllLayers;

    static bool queriesHitTriggers();
    static void set_queriesHitTriggers(bool value);
    static bool queriesStartInColliders();
    static void set_queriesStartInColliders(bool value);

    // The nearest hit, or an empty record (testing false) when nothing is hit.
    static RaycastHit2D Raycast(const Vector2& origin, const Vector2& direction, float distance = Physics::kUnlimited,
                                int layerMask = DefaultRaycastLayers);
};

} // namespace Engine
