/*
 * Loads a manifest asset through the inherited asynchronous path and, when the request completes,
 * hands it to the bundle manager.
 */
#include "assets/AssetBundleLoadManifestOperation.h"

#include "assets/AssetBundleManager.h"
#include "engine/bundles/AssetBundleManifest.h"

namespace AssetBundles {

AssetBundleLoadManifestOperation::AssetBundleLoadManifestOperation(std::string bundleName, std::string assetName,
                                                                   const Engine::TypeInfo* type)
    : AssetBundleLoadAssetOperationFull(std::move(bundleName), std::move(assetName), type, true) {}

bool AssetBundleLoadManifestOperation::Update() {
    // The base result is ignored on purpose: it turns false as soon as the request starts, but
    // this operation must stay listed until the manifest is registered.
    AssetBundleLoadAssetOperationFull::Update();
    if (m_Request && m_Request->isDone()) {
        // An asset of another type casts to null, which the manager ignores.
        AssetBundleManager::AddAssetBundleManifestObj(
            m_AssetBundleName, std::dynamic_pointer_cast<Engine::AssetBundleManifest>(m_Request->asset()));
        return false;
    }
    // A failed manifest bundle can never succeed (its error stays recorded): stop updating it.
    return m_DownloadingError.empty();
}

} // namespace AssetBundles
