#pragma once
// Loads one named asset (of a type, when one is given) out of a bundle once the bundle and
// its dependencies are loaded, at once or through the host's asynchronous asset request.
#include <string>

#include "assets/AssetBundleLoadAssetOperation.h"
#include "engine/bundles/AssetBundle.h"

namespace Engine {
class TypeInfo;
}

namespace AssetBundles {

class AssetBundleLoadAssetOperationFull : public AssetBundleLoadAssetOperation {
public:
    AssetBundleLoadAssetOperationFull(std::string bundleName, std::string assetName, const Engine::TypeInfo* type,
                                      bool async);

    bool Update() override;
    bool IsDone() override;
    using AssetBundleLoadAssetOperation::GetAsset;
    Engine::Ref<Engine::Object> GetAsset() override;
    std::string ToString() const override { return "AssetBundles.AssetBundleLoadAssetOperationFull"; }

    const std::string& downloadingError() const { return m_DownloadingError; }

protected:
    std::string m_AssetBundleName;
    std::string m_AssetName;
    std::string m_DownloadingError;
    const Engine::TypeInfo* m_Type = nullptr;
    Engine::Ref<Engine::AssetBundleRequest> m_Request;
    bool m_async = false;
    bool m_IsDone = false;
    Engine::Ref<Engine::Object> m_asset;

private:
    bool m_ErrorLogged = false;
};

} // namespace AssetBundles
