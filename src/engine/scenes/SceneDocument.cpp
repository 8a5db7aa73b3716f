#include "engine/scenes/SceneDocument.h"

#include "engine/assets/BundleAssets.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/scenes/Scene.h"

namespace Engine {

void InstantiateSceneDocument(std::string_view text, Scene& scene) {
    // A built-in scene has no bundle of its own: its asset references name open bundles.
    BuildSceneDocument(text, scene, [](const std::string& reference) { return ResolveAssetReference(reference, nullptr); });
}

} // namespace Engine
