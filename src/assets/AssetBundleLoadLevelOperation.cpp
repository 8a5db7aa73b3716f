/*
 * Waits for a bundle and then asks the scene manager to load a scene whose content is built from a
 * document in that bundle. Update() makes the switch in the step in which the bundle becomes
 * available, and the callback it hands over fills the scene.
 */
#include "assets/AssetBundleLoadLevelOperation.h"

#include <optional>

#include "assets/AssetBundleManager.h"
#include "engine/assets/BundleAssets.h"
#include "engine/assets/ObjectDocument.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/log/Debug.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneDocument.h"
#include "engine/scenes/SceneManager.h"

namespace AssetBundles {

AssetBundleLoadLevelOperation::AssetBundleLoadLevelOperation(std::string assetbundleName, std::string levelName,
                                                             bool isAdditive, bool isAsync)
    : m_AssetBundleName(std::move(assetbundleName)),
      m_LevelName(std::move(levelName)),
      m_IsAdditive(isAdditive),
      m_IsAsync(isAsync) {}

bool AssetBundleLoadLevelOperation::Update() {
    if (m_Request) return false;
    LoadedAssetBundle* bundle = AssetBundleManager::GetLoadedAssetBundleFor(m_AssetBundleName, m_DownloadingError,
                                                                            m_ErrorLogged);
    // An empty error means the bundle or one of its dependencies is still loading, so the
    // operation stays in the list.
    if (!bundle) return m_DownloadingError.empty();
    Engine::Ref<Engine::AssetBundle> assetBundle = bundle->m_AssetBundle;
    const std::string levelName = m_LevelName;
    // The captures are copies, so the callback depends neither on this operation nor on the
    // manager's entry for the bundle staying alive.
    auto populate = [assetBundle, levelName](Engine::Scene& scene) {
        if (Engine::IsNull(assetBundle)) return;
        auto document = Engine::GetSceneDocument(*assetBundle, levelName);
        if (!document) return;  // no document: the scene stays empty
        try {
            // Asset references resolve in the scene's bundle and its open dependencies.
            Engine::AssetBundle* self = assetBundle.get();
            // The raw pointer stays valid during the build because the enclosing callback holds a
            // reference to the bundle.
            Engine::BuildSceneDocument(*document, scene, [self](const std::string& reference) {
                return Engine::ResolveAssetReference(reference, self);
            });
        } catch (const std::exception& e) {
            // A document that fails halfway is reported here, and the exception does not reach the
            // scene manager; whatever was built before it is not rolled back by this code.
            Engine::Debug::LogError("scene '" + levelName + "' of bundle '" + assetBundle->source() +
                                    "' cannot be read: " + e.what());
        }
    };
    const auto mode = m_IsAdditive ? Engine::LoadSceneMode::Additive : Engine::LoadSceneMode::Single;
    const std::string path = Engine::IsNull(assetBundle) ? std::string() : assetBundle->source();
    Engine::Runtime::Current().scenes().LoadSceneFrom(m_LevelName, path, -1, populate, mode);
    // Set even when the scene has no document or an unreadable one: the callback reports nothing
    // back to the operation.
    m_IsDone = true;
    if (!m_IsAdditive) Engine::Debug::Log("[正式同步加载场景资源] ：" + m_LevelName);
    return false;
}

bool AssetBundleLoadLevelOperation::IsDone() {
    if (m_Request) return m_Request->isDone();
    if (FailedLoggingOnce(m_DownloadingError, m_ErrorLogged)) return true;
    return m_IsAsync ? false : m_IsDone;
}

} // namespace AssetBundles
