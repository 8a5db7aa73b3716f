#pragma once
// The host's physics: ray tests against the 3D colliders, and the entry into collision
// notifications (a physics step, or a test, reports collisions here and the behaviours of the
// touched object receive them).
//
// A ray test sees the colliders that are enabled on active objects whose layer is in the mask.
// Distances are measured along the ray's direction made unit length; a zero direction, a
// negative or NaN maximum distance hit nothing. A ray whose origin lies inside a collider's
// volume does not hit that collider. Triggers are hit unless queriesHitTriggers is off.
#include <limits>
#include <span>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace Engine {

class Collision;
class GameObject;

enum class CollisionPhase { Enter, Exit, Stay };

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    // Every layer but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;
    static constexpr float kUnlimited = std::numeric_limits<float>::infinity();

    // Whether ray tests hit trigger colliders (true unless set otherwise).
    static bool queriesHitTriggers();
    static void set_queriesHitTriggers(bool value);

    // The nearest hit; `hit` is left as it was when nothing is hit.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kUnlimited,
                        int layerMask = DefaultRaycastLayers);
    static bool Raycast(const Ray& ray, float maxDistance = kUnlimited, int layerMask = DefaultRaycastLayers);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kUnlimited, int layerMask = DefaultRaycastLayers);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kUnlimited,
                        int layerMask = DefaultRaycastLayers);

    // Every collider the ray hits, nearest first (equal distances in no set order).
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kUnlimited,
                                              int layerMask = DefaultRaycastLayers);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kUnlimited, int layerMask = DefaultRaycastLayers);
    // The nearest hits, as many as `results` holds, written nearest first from its start;
    // returns how many. Records past that count are left untouched.
    static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = kUnlimited,
                               int layerMask = DefaultRaycastLayers);

    // Calls the phase's hook of every enabled behaviour on `target`, in component order.
    // Nothing is delivered to an inactive or destroyed object; a behaviour disabled, destroyed
    // or deactivated by an earlier receiver is skipped. A hook that throws is logged and the
    // others still receive. Throws ArgumentNullException for a null collision.
    static void RaiseCollision(GameObject& target, CollisionPhase phase, Ref<Collision> collision);

private:
    // Every hit of the ray, in no order, appended to `out`.
    static void CollectHits(const Ray& ray, float maxDistance, int layerMask, std::vector<RaycastHit>& out);
};

} // namespace Engine
