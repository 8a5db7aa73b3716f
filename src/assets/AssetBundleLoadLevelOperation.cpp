#include "assets/AssetBundleLoadLevelOperation.h"

#include <optional>

#include "assets/AssetBundleManager.h"
#include "engine/bundles/BundleFormat.h"
#include "engine/io/FileBytes.h"
#include "engine/log/Debug.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneDocument.h"
#include "engine/scenes/SceneManager.h"

namespace AssetBundles {

namespace {

constexpr std::string_view kSceneType = "Scene";

// The scene document stored in the bundle under the scene's name, if there is one. Scene
// documents are not objects the bundle can hand out, so the entry is read from the file.
std::optional<std::string> SceneDocumentOf(const Engine::AssetBundle& bundle, const std::string& levelName) {
    if (!bundle.Contains(levelName)) return std::nullopt;
    std::string_view source = bundle.source();
    if (source.starts_with("file://")) source.remove_prefix(7);
    auto file = Engine::FileBytes::Open(std::string(source));
    if (!file) return std::nullopt;
    auto index = Engine::ReadBundleIndex(file->view());
    if (!index) return std::nullopt;
    const Engine::BundleAssetEntry* entry = index->Find(levelName);
    if (!entry || entry->type != kSceneType) return std::nullopt;
    if (entry->compression != 0) {
        Engine::Debug::LogError("scene '" + levelName + "' of bundle '" + bundle.source() +
                                "' is compressed; scene documents are read stored");
        return std::nullopt;
    }
    return std::string(file->view().substr(entry->offset, entry->storedSize));
}

} // namespace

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
    if (!bundle) return m_DownloadingError.empty();
    Engine::Ref<Engine::AssetBundle> assetBundle = bundle->m_AssetBundle;
    const std::string levelName = m_LevelName;
    auto populate = [assetBundle, levelName](Engine::Scene& scene) {
        if (Engine::IsNull(assetBundle)) return;
        auto document = SceneDocumentOf(*assetBundle, levelName);
        if (!document) return;  // no document: the scene stays empty
        try {
            Engine::InstantiateSceneDocument(*document, scene);
        } catch (const std::exception& e) {
            Engine::Debug::LogError("scene '" + levelName + "' of bundle '" + assetBundle->source() +
                                    "' cannot be read: " + e.what());
        }
    };
    const auto mode = m_IsAdditive ? Engine::LoadSceneMode::Additive : Engine::LoadSceneMode::Single;
    const std::string path = Engine::IsNull(assetBundle) ? std::string() : assetBundle->source();
    Engine::Runtime::Current().scenes().LoadSceneFrom(m_LevelName, path, -1, populate, mode);
    m_IsDone = true;
    if (!m_IsAdditive) Engine::Debug::Log("[正式同步加载场景资源] ：" + m_LevelName);
    return false;
}

bool AssetBundleLoadLevelOperation::IsDone() {
    if (m_Request) return m_Request->isDone();
    if (!m_DownloadingError.empty()) {
        if (!m_ErrorLogged) {
            m_ErrorLogged = true;
            Engine::Debug::LogError(m_DownloadingError);
        }
        return true;
    }
    return m_IsAsync ? false : m_IsDone;
}

} // namespace AssetBundles
