#pragma once
// Loads every asset of a bundle (of a type, when one is given) once the bundle and its
// dependencies are loaded, at once or through the host's asynchronous request.
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetBundleLoadAssetOperation.h"
#include "engine/bundles/AssetBundle.h"

namespace Engine {
class TypeInfo;
}

namespace AssetBundles {

class AssetBundleLoadAllAssetsOperationFull : public AssetBundleLoadAssetOperation {
public:
    AssetBundleLoadAllAssetsOperationFull(std::string bundleName, const Engine::TypeInfo* type, bool async);

    bool Update() override;
    bool IsDone() override;
    // One asset is not what this operation loads: throws Engine::NotImplementedException.
    using AssetBundleLoadAssetOperation::GetAsset;
    Engine::Ref<Engine::Object> GetAsset() override;
    using AssetBundleLoadAssetOperation::GetAllAssets;
    std::optional<std::vector<Engine::Ref<Engine::Object>>> GetAllAssets() override;
    std::string ToString() const override { return "AssetBundles.AssetBundleLoadAllAssetsOperationFull"; }

    const std::string& downloadingError() const { return m_DownloadingError; }

protected:
    std::string m_AssetBundleName;
    std::string m_AssetName;  // not used
    std::string m_DownloadingError;
    const Engine::TypeInfo* m_Type = nullptr;
    Engine::Ref<Engine::AssetBundleRequest> m_Request;
    bool m_async = false;
    std::optional<std::vector<Engine::Ref<Engine::Object>>> m_assets;
    bool m_IsDone = false;

private:
    bool m_ErrorLogged = false;
};

} // namespace AssetBundles
