#pragma once
// Switches to a scene stored in a bundle once the bundle and its dependencies are loaded;
// the switch itself is made at once inside the update.
#include <string>

#include "assets/AssetBundleLoadOperation.h"
#include "engine/base/Ref.h"
#include "engine/runtime/AsyncOperation.h"

namespace AssetBundles {

class AssetBundleLoadLevelOperation : public AssetBundleLoadOperation {
public:
    AssetBundleLoadLevelOperation(std::string assetbundleName, std::string levelName, bool isAdditive, bool isAsync);

    bool Update() override;
    bool IsDone() override;
    std::string ToString() const override { return "AssetBundles.AssetBundleLoadLevelOperation"; }

    const std::string& downloadingError() const { return m_DownloadingError; }

protected:
    std::string m_AssetBundleName;
    std::string m_LevelName;
    bool m_IsAdditive = false;
    bool m_IsAsync = false;
    bool m_IsDone = false;
    std::string m_DownloadingError;
    Engine::Ref<Engine::AsyncOperation> m_Request;

private:
    bool m_ErrorLogged = false;
};

} // namespace AssetBundles
