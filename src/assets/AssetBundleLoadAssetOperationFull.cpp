/*
 * Waits for a bundle and then loads one named asset from it, at once or through a polled request.
 * Update() does the waiting and starts the load, while IsDone() and GetAsset() read the state it
 * leaves behind.
 */
#include "assets/AssetBundleLoadAssetOperationFull.h"

#include "assets/AssetBundleManager.h"
#include "engine/log/Debug.h"

namespace AssetBundles {

AssetBundleLoadAssetOperationFull::AssetBundleLoadAssetOperationFull(std::string bundleName, std::string assetName,
                                                                     const Engine::TypeInfo* type, bool async)
    : m_AssetBundleName(std::move(bundleName)), m_AssetName(std::move(assetName)), m_Type(type), m_async(async) {}

bool AssetBundleLoadAssetOperationFull::Update() {
    // Once the request exists, IsDone() polls it directly and the manager can drop this operation.
    if (m_Request) return false;
    LoadedAssetBundle* bundle = AssetBundleManager::GetLoadedAssetBundleFor(m_AssetBundleName, m_DownloadingError,
                                                                            m_ErrorLogged);
    // Waiting; a failed operation is done and needs no more updates.
    if (!bundle) return m_DownloadingError.empty();
    if (m_async) {
        m_Request = bundle->m_AssetBundle->LoadAssetAsync(m_AssetName, m_Type);
    } else {
        m_asset = bundle->m_AssetBundle->LoadAsset(m_AssetName, m_Type);
        m_IsDone = true;
    }
    return false;
}

bool AssetBundleLoadAssetOperationFull::IsDone() {
    if (m_Request) return m_Request->isDone();
    // Checked before the flags because a failed operation never gets a request or sets m_IsDone;
    // without this a waiting routine would never resume.
    if (FailedLoggingOnce(m_DownloadingError, m_ErrorLogged)) return true;
    return m_async ? false : m_IsDone;
}

Engine::Ref<Engine::Object> AssetBundleLoadAssetOperationFull::GetAsset() {
    // After a failure this passes, and the result is the still null m_asset.
    if (!IsDone()) return nullptr;
    if (m_Request) return m_Request->asset();
    return m_asset;
}

} // namespace AssetBundles
