#pragma once
// An open bundle of the bundle manager with the number of references taken on it.
#include <cstdint>

#include "engine/bundles/AssetBundle.h"

namespace AssetBundles {

class LoadedAssetBundle {
public:
    LoadedAssetBundle() = default;
    LoadedAssetBundle(Engine::Ref<Engine::AssetBundle> assetBundle, std::int32_t referencedCount)
        : m_AssetBundle(std::move(assetBundle)), m_ReferencedCount(referencedCount) {}

    Engine::Ref<Engine::AssetBundle> m_AssetBundle;
    std::int32_t m_ReferencedCount = 1;
};

} // namespace AssetBundles
