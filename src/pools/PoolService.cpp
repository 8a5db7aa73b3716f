/*
 * Runs the registry that maps a name to a pool component. Init makes the persistent service
 * object, and a pool then registers itself from its own Awake through instance and Add, so the
 * service has to exist before the pools do. Calls that act on one pool look it up by name, log an
 * error when the name is unknown and otherwise pass the work on. Work that can run despawn
 * receivers goes over copied references or names, because those receivers can change m_Pools.
 */
#include "pools/PoolService.h"

#include <vector>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "pools/TemplatePool.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {
Engine::Ref<PoolService> s_Instance;
} // namespace

void PoolService::Init() {
    auto go = Engine::GameObject::Create("PoolService");
    Engine::Object::DontDestroyOnLoad(go);
    s_Instance = go->AddComponent<PoolService>();
}

PoolService* PoolService::instance() { return Engine::IsNull(s_Instance) ? nullptr : s_Instance.get(); }

// Set here as well as in Init, so that a component not made by Init also becomes the instance.
void PoolService::Awake() { s_Instance = SelfRef<PoolService>(); }

void PoolService::OnDestroy() {
    // The pools are forgotten, not destroyed: they go with their own objects.
    m_Pools.clear();
    // A service made later stays the instance when an older one is destroyed.
    if (s_Instance.get() == this) s_Instance = nullptr;
}

void PoolService::Add(const Engine::Ref<Pools::Pool>& pool) {
    if (Engine::IsNull(pool)) return;
    const std::string& name = pool->name();
    if (m_Pools.contains(name)) {
        Engine::Debug::LogError("Pool Manager already contains Pool: " + name);
        return;
    }
    m_Pools.emplace(name, pool);
}

void PoolService::CreatePool(const std::string& poolName) {
    if (m_Pools.contains(poolName)) {
        Engine::Debug::LogError("Pool Manager already contains Pool: " + poolName);
        return;
    }
    auto go = Engine::GameObject::Create(poolName);
    // Name and parent are set before the component is added, because the pool's Awake reads the
    // name to register and preloads copies under its own transform.
    go->transform()->SetParent(transform(), true);
    go->AddComponent<Pools::Pool>();
}

bool PoolService::ContainsPool(const std::string& poolName) const { return m_Pools.contains(poolName); }

Engine::Ref<Pools::Pool> PoolService::GetPool(const std::string& poolName) const {
    auto it = m_Pools.find(poolName);
    if (it == m_Pools.end()) {
        Engine::Debug::LogError("Pool Manager couldn't find Pool to return: " + poolName);
        return nullptr;
    }
    return it->second;
}

void PoolService::DeactivateAllInstances(const std::string& poolName) {
    auto it = m_Pools.find(poolName);
    if (it == m_Pools.end()) {
        Engine::Debug::LogError("Pool Manager couldn't find Pool to deactive instances: " + poolName);
        return;
    }
    Engine::Ref<Pools::Pool> pool = it->second;  // receivers of "OnDespawn" may change the map
    if (!Engine::IsNull(pool)) pool->DespawnAll();
}

void PoolService::DestroyPool(const std::string& poolName) {
    auto it = m_Pools.find(poolName);
    if (it == m_Pools.end()) {
        Engine::Debug::LogError("Pool Manager couldn't find Pool to destroy: " + poolName);
        return;
    }
    Engine::Ref<Pools::Pool> pool = it->second;
    // The name is freed before the object is destroyed, so it can be registered again at once. The
    // reference was copied first because erase drops the one in the map.
    m_Pools.erase(it);
    if (!Engine::IsNull(pool) && pool->gameObject()) Engine::Object::Destroy(pool->gameObject()->SelfRef<Engine::GameObject>());
}

void PoolService::DestroyAllPools() {
    PoolMap pools;
    // The swap empties m_Pools first, so changes made to the map during the destruction cannot
    // disturb this loop.
    pools.swap(m_Pools);
    for (auto& [name, pool] : pools)
        if (!Engine::IsNull(pool) && pool->gameObject())
            Engine::Object::Destroy(pool->gameObject()->SelfRef<Engine::GameObject>());
}

void PoolService::DestroyAllInactive(bool limitToPreLoad) {
    std::vector<Engine::Ref<Pools::Pool>> pools;
    for (auto& [name, pool] : m_Pools) pools.push_back(pool);
    for (auto& pool : pools)
        if (!Engine::IsNull(pool)) pool->DestroyUnused(limitToPreLoad);
}

void PoolService::ClearAllInstance(bool limitTopPreLoad) {
    // A snapshot of the names: despawn receivers may add or remove pools meanwhile.
    std::vector<std::string> names;
    for (auto& [name, pool] : m_Pools) names.push_back(name);
    for (const std::string& name : names) {
        auto it = m_Pools.find(name);
        // A pool removed since the snapshot is skipped; one added under a new name is not visited.
        if (it == m_Pools.end()) continue;
        Engine::Ref<Pools::Pool> pool = it->second;
        if (Engine::IsNull(pool)) continue;
        // Despawning first makes the copies in use count as put aside. With preLoad 2, 3 copies in
        // use and 1 aside, 4 are aside after DespawnAll; DestroyUnused(true) then destroys 2 of
        // them, DestroyUnused(false) all 4.
        pool->DespawnAll();
        pool->DestroyUnused(limitTopPreLoad);
    }
}

template <class R>
void PoolService::Describe(R& r) {
    r.property("instance", &PoolService::instance);
    r.property("servicename", &PoolService::servicename);
    // The map has no by-name form; scripts read it as a table of pools by name.
    if constexpr (std::is_same_v<R, Engine::Lua::ClassBuilder<PoolService>>) {
        // The cast picks the const overload, as the bare name Pools could mean either one.
        r.property("Pools", static_cast<const PoolMap& (PoolService::*)() const>(&PoolService::Pools),
                   &PoolService::set_Pools);
    }
    r.method("Init", &PoolService::Init);
    r.method("Add", &PoolService::Add);
    r.method("CreatePool", &PoolService::CreatePool);
    r.method("ContainsPool", &PoolService::ContainsPool);
    r.method("GetPool", &PoolService::GetPool);
    r.method("DeactivateAllInstances", &PoolService::DeactivateAllInstances);
    r.method("DestroyPool", &PoolService::DestroyPool);
    r.method("DestroyAllPools", &PoolService::DestroyAllPools);
    r.method("DestroyAllInactive", &PoolService::DestroyAllInactive);
    r.method("ClearAllInstance", &PoolService::ClearAllInstance);
}
CORVANE_DEFINE_TYPE(PoolService, "PoolService")
CORVANE_LUA_EXPORT(PoolService)

} // namespace Corvane::Service
