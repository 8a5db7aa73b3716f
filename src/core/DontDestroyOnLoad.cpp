/*
 * Marks the owning object as persistent when the component wakes, then destroys the component,
 * whose work is done.
 */
#include "core/DontDestroyOnLoad.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

CORVANE_DEFINE_TYPE(DontDestroyOnLoad, "DontDestroyOnLoad")

void DontDestroyOnLoad::Awake() {
    Engine::Object::DontDestroyOnLoad(gameObject()->SelfRef<Engine::Object>());
    Engine::Object::DestroyImmediate(SelfRef<Engine::Object>());
}

} // namespace Corvane
