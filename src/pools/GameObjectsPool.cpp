/*
 * Keeps a two-level table of engine object references, by bundle name first and asset name second.
 * AddToPool fills it, while GetObjFromPool and IsContainsKey do the same two lookups without
 * adding entries. The two ClearObjectsPool forms drop the references of all bundles or of one. The
 * component puts itself in s_Instance when it is constructed, and callers reach the table through
 * Instance.
 */
#include "pools/GameObjectsPool.h"

#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"

namespace Corvane::Service {

namespace {
GameObjectsPool* s_Instance = nullptr;
}

GameObjectsPool::GameObjectsPool() { s_Instance = this; }

GameObjectsPool::~GameObjectsPool() {
    // A newer pool may have taken the place already; destroying the older one must then leave it
    // set.
    if (s_Instance == this) s_Instance = nullptr;
}

GameObjectsPool* GameObjectsPool::Instance() { return Engine::IsNull(s_Instance) ? nullptr : s_Instance; }

void GameObjectsPool::AddToPool(const std::string& assetBundleName, const std::string& assetName,
                                const Engine::Ref<Engine::Object>& obj) {
    auto bundle = m_dicObjectPool.find(assetBundleName);
    if (bundle == m_dicObjectPool.end()) {
        // First asset of this bundle: the inner map is created with the pair already in it.
        m_dicObjectPool.emplace(assetBundleName, AssetMap{{assetName, obj}});
        return;
    }
    AssetMap& assets = bundle->second;
    if (auto it = assets.find(assetName); it != assets.end()) {
        // Adding the same object again stays silent; only a different, live object gets the
        // warning below.
        if (it->second == obj) return;
        // An entry whose object was destroyed is stale, not a second object: replaced silently.
        if (Engine::IsNull(it->second)) {
            it->second = obj;
            return;
        }
        Engine::Debug::LogWarning("!!!!!! " + assetBundleName + "_" + assetName + " is existed, please check!!");
        it->second = obj;  // the newest object wins; the old one is not released here
        return;
    }
    assets.emplace(assetName, obj);
}

Engine::Ref<Engine::Object> GameObjectsPool::GetObjFromPool(const std::string& assetBundleName,
                                                            const std::string& assetName) const {
    auto bundle = m_dicObjectPool.find(assetBundleName);
    if (bundle == m_dicObjectPool.end()) return nullptr;
    auto it = bundle->second.find(assetName);
    // The reference is returned as stored, with no check here, so it can refer to an object
    // destroyed since it was added.
    return it == bundle->second.end() ? nullptr : it->second;
}

bool GameObjectsPool::IsContainsKey(const std::string& assetBundleName, const std::string& assetName) const {
    auto bundle = m_dicObjectPool.find(assetBundleName);
    return bundle != m_dicObjectPool.end() && bundle->second.contains(assetName);
}

void GameObjectsPool::ClearObjectsPool() {
    for (auto& [_, assets] : m_dicObjectPool) assets.clear();
    m_dicObjectPool.clear();
}

void GameObjectsPool::ClearObjectsPool(const std::string& assetBundleName) {
    // An unknown bundle is ignored. A known one keeps its empty inner map, so the next AddToPool
    // for it goes on to the emplace at its end.
    if (auto bundle = m_dicObjectPool.find(assetBundleName); bundle != m_dicObjectPool.end()) bundle->second.clear();
}

template <class R>
void GameObjectsPool::Describe(R& r) {
    r.property("Instance", &GameObjectsPool::Instance);
    r.method("AddToPool", &GameObjectsPool::AddToPool);
    r.method("GetObjFromPool", &GameObjectsPool::GetObjFromPool);
    r.method("IsContainsKey", &GameObjectsPool::IsContainsKey);
    // By-name calls reach the first form; bindings that overload by argument count see both.
    r.method("ClearObjectsPool", static_cast<void (GameObjectsPool::*)()>(&GameObjectsPool::ClearObjectsPool));
    r.method("ClearObjectsPool",
             static_cast<void (GameObjectsPool::*)(const std::string&)>(&GameObjectsPool::ClearObjectsPool));
}
CORVANE_DEFINE_TYPE(GameObjectsPool, "GameObjectsPool")

} // namespace Corvane::Service
