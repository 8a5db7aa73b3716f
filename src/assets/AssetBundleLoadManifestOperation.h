#pragma once
// Loads the manifest asset out of a manifest bundle and registers it with the bundle manager
// under the bundle's name.
#include "assets/AssetBundleLoadAssetOperationFull.h"

namespace AssetBundles {

class AssetBundleLoadManifestOperation : public AssetBundleLoadAssetOperationFull {
public:
    AssetBundleLoadManifestOperation(std::string bundleName, std::string assetName, const Engine::TypeInfo* type);

    bool Update() override;
    std::string ToString() const override { return "AssetBundles.AssetBundleLoadManifestOperation"; }
};

} // namespace AssetBundles
