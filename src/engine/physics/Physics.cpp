#include "engine/physics/Physics.h"

#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/physics/Collision.h"

namespace Engine {

void Physics::RaiseCollision(GameObject& target, CollisionPhase phase, Ref<Collision> collision) {
    if (!collision) throw ArgumentNullException("collision");
    if (target.IsDestroyed() || !target.activeInHierarchy()) return;
    // A snapshot: a behaviour added by a receiver waits for the next report.
    const std::vector<Ref<Behaviour>> receivers = target.GetComponents<Behaviour>();
    for (const auto& behaviour : receivers) {
        // Checked per receiver: an earlier one may have destroyed, disabled or deactivated it.
        if (!behaviour->isActiveAndEnabled() || behaviour->gameObject() != &target) continue;
        Guarded([&] {
            switch (phase) {
                case CollisionPhase::Enter: behaviour->OnCollisionEnter(*collision); break;
                case CollisionPhase::Exit: behaviour->OnCollisionExit(*collision); break;
                case CollisionPhase::Stay: behaviour->OnCollisionStay(*collision); break;
            }
        });
    }
}

} // namespace Engine
