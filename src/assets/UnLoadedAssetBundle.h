#pragma once
// A released bundle kept open for a grace period, so that a new request within it revives the
// bundle without reading its file again.
#include "engine/bundles/AssetBundle.h"

namespace AssetBundles {

class UnLoadedAssetBundle {
public:
    UnLoadedAssetBundle() = default;
    UnLoadedAssetBundle(Engine::Ref<Engine::AssetBundle> assetBundle, float times)
        : m_AssetBundle(std::move(assetBundle)), m_Times(times) {}

    Engine::Ref<Engine::AssetBundle> m_AssetBundle;
    float m_Times = 0;  // seconds of game time left before the unload
};

} // namespace AssetBundles
