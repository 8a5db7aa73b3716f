/*
 * Registers SceneAsset with the type system under the name "Scene".
 */
#include "engine/assets/SceneAsset.h"

#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(SceneAsset, "Scene")

} // namespace Engine
