/*
 * Waits for a bundle and then loads all its assets, either at once or through a request that is
 * polled for completion. The manager steps Update() until it returns false; IsDone() and
 * GetAllAssets() then give the outcome.
 */
#include "assets/AssetBundleLoadAllAssetsOperationFull.h"

#include "assets/AssetBundleManager.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"

namespace AssetBundles {

AssetBundleLoadAllAssetsOperationFull::AssetBundleLoadAllAssetsOperationFull(std::string bundleName,
                                                                             const Engine::TypeInfo* type, bool async)
    : m_AssetBundleName(std::move(bundleName)), m_Type(type), m_async(async) {}

bool AssetBundleLoadAllAssetsOperationFull::Update() {
    if (m_Request) return false;
    LoadedAssetBundle* bundle = AssetBundleManager::GetLoadedAssetBundleFor(m_AssetBundleName, m_DownloadingError,
                                                                            m_ErrorLogged);
    // No bundle and no error means still waiting, so true asks for another update; with an error
    // the operation has failed and updates end.
    if (!bundle) return m_DownloadingError.empty();
    if (m_async) {
        m_Request = bundle->m_AssetBundle->LoadAllAssetsAsync(m_Type);
    } else {
        m_assets = bundle->m_AssetBundle->LoadAllAssets(m_Type);
        m_IsDone = true;
    }
    return false;
}

bool AssetBundleLoadAllAssetsOperationFull::IsDone() {
    if (m_Request) return m_Request->isDone();
    if (FailedLoggingOnce(m_DownloadingError, m_ErrorLogged)) return true;
    // Only the immediate path sets m_IsDone; an asynchronous operation without a request is still
    // waiting for its bundle.
    return m_async ? false : m_IsDone;
}

Engine::Ref<Engine::Object> AssetBundleLoadAllAssetsOperationFull::GetAsset() {
    throw Engine::NotImplementedException("GetAsset is not implemented by AssetBundleLoadAllAssetsOperationFull");
}

std::optional<std::vector<Engine::Ref<Engine::Object>>> AssetBundleLoadAllAssetsOperationFull::GetAllAssets() {
    // A failed operation passes this check as done, but m_assets was never filled, so the caller
    // still gets nothing.
    if (!IsDone()) return std::nullopt;
    if (m_Request) return m_Request->allAssets();
    return m_assets;
}

} // namespace AssetBundles
