#pragma once
// A bundle file load still running, with the references requested while it runs.
#include <cstdint>

#include "engine/bundles/AssetBundle.h"

namespace AssetBundles {

class LoadedWWW {
public:
    LoadedWWW() = default;
    explicit LoadedWWW(Engine::Ref<Engine::AssetBundleCreateRequest> www) : m_WWW(std::move(www)) {}

    Engine::Ref<Engine::AssetBundleCreateRequest> m_WWW;
    std::int32_t m_ReferencedCount = 1;
};

} // namespace AssetBundles
