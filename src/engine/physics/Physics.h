#pragma once
// The host's entry into physics notifications: a physics step (or a test) reports collisions
// here and the behaviours of the touched object receive them.
#include "engine/base/Ref.h"

namespace Engine {

class Collision;
class GameObject;

enum class CollisionPhase { Enter, Exit, Stay };

class Physics {
public:
    // Calls the phase's hook of every enabled behaviour on `target`, in component order.
    // Nothing is delivered to an inactive or destroyed object; a behaviour disabled, destroyed
    // or deactivated by an earlier receiver is skipped. A hook that throws is logged and the
    // others still receive. Throws ArgumentNullException for a null collision.
    static void RaiseCollision(GameObject& target, CollisionPhase phase, Ref<Collision> collision);
};

} // namespace Engine
