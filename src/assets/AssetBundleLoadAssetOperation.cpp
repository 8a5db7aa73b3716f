/*
 * Gives operations that load a single asset a GetAllAssets() that throws, unless they override it.
 */
#include "assets/AssetBundleLoadAssetOperation.h"

#include "engine/base/Exceptions.h"

namespace AssetBundles {

std::optional<std::vector<Engine::Ref<Engine::Object>>> AssetBundleLoadAssetOperation::GetAllAssets() {
    throw Engine::NotImplementedException("GetAllAssets is not implemented by this operation");
}

} // namespace AssetBundles
