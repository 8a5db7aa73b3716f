#pragma once
// A load operation that hands out assets once it is done.
#include <optional>
#include <vector>

#include "assets/AssetBundleLoadOperation.h"
#include "engine/object/Object.h"

namespace AssetBundles {

class AssetBundleLoadAssetOperation : public AssetBundleLoadOperation {
public:
    // The loaded asset; null while not done, when there is none, or when it is no T.
    template <class T>
    Engine::Ref<T> GetAsset() {
        return std::dynamic_pointer_cast<T>(GetAsset());
    }
    virtual Engine::Ref<Engine::Object> GetAsset() = 0;

    // Every loaded asset; nothing while not done or when the bundle failed. Operations that
    // load one asset throw Engine::NotImplementedException.
    virtual std::optional<std::vector<Engine::Ref<Engine::Object>>> GetAllAssets();
    // The same as Ts (assets that are no T are left out).
    template <class T>
    std::optional<std::vector<Engine::Ref<T>>> GetAllAssets() {
        auto all = GetAllAssets();
        if (!all) return std::nullopt;
        std::vector<Engine::Ref<T>> typed;
        typed.reserve(all->size());
        for (auto& a : *all)
            if (auto t = std::dynamic_pointer_cast<T>(a)) typed.push_back(std::move(t));
        return typed;
    }
};

} // namespace AssetBundles
