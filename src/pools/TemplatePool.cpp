/*
 * Hands out copies of templates and takes them back for reuse. m_PoolOptions has a record for each
 * template, with that template's copies in use and put aside, while m_AllActive lists the copies
 * in use of all templates together. Awake registers the pool, sets the container and preloads. The
 * Spawn forms end in SpawnFrom, which gets a copy from its record and lists it; immediate and
 * delayed despawning both end in PutAside, which reverses this. Hooks and messages run on the way
 * can call back into the pool and add records.
 */
#include "pools/TemplatePool.h"

#include <algorithm>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"
#include "pools/PoolService.h"

namespace Corvane::Service::Pools {

std::string Pool::PoolName() const { return gameObject() ? gameObject()->name() : std::string(); }

void Pool::Awake() {
    if (PoolService* service = PoolService::instance()) {
        service->Add(SelfRef<Pool>());
    } else {
        // Without the service the pool still works through direct references; it just cannot
        // be found by name.
        Engine::Debug::LogWarning("Pool " + PoolName() + " was created before PoolService.Init and is not registered");
    }
    // Must be set before PreLoad, which makes its copies under the container.
    m_container = transform();
    PreLoad();
}

void Pool::OnDestroy() {
    m_AllActive.clear();
    for (PoolOptions& options : m_PoolOptions) options.ClearUp();
}

// The index runs over the copies in use of all templates and shifts on despawn: after spawning A,
// B and C in turn and despawning B, index 1 gives C.
Pool::Instance Pool::GetItem(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw Engine::IndexOutOfRangeException("pool index out of range");
    return m_AllActive[static_cast<std::size_t>(index)];
}

PoolOptions* Pool::FindByTemplate(const Instance& template_) {
    for (PoolOptions& options : m_PoolOptions)
        if (options.prefab == template_) return &options;
    return nullptr;
}

// Searches only the copies in use. One already put aside is not found, so despawning it again
// cannot put it in the inactive list twice.
PoolOptions* Pool::FindHolding(const Instance& instance) {
    for (PoolOptions& options : m_PoolOptions)
        if (std::find(options.active.begin(), options.active.end(), instance) != options.active.end())
            return &options;
    return nullptr;
}

Pool::Instance Pool::SpawnFrom(std::size_t optionsIndex, const Engine::Vector3& position,
                               const Engine::Quaternion& rotation) {
    Instance instance = m_PoolOptions[optionsIndex].Activate(position, rotation, m_container);
    // The cap is reached or the template is gone: no copy was activated, so none is listed.
    if (!instance) return nullptr;
    m_AllActive.push_back(instance);
    if (m_container && instance->transform()->parent() != m_container)
        instance->transform()->SetParent(m_container, true);
    return instance;
}

Pool::Instance Pool::Spawn(const Instance& template_, const Engine::Vector3& position,
                           const Engine::Quaternion& rotation) {
    if (Engine::IsNull(template_)) {
        Engine::Debug::LogWarning("Prefab in pool empty! Please check references.");
        return nullptr;
    }
    PoolOptions* options = FindByTemplate(template_);
    if (!options) {
        // First use of this template: its record starts with preLoad 0 and no cap.
        PoolOptions fresh;
        fresh.prefab = template_;
        m_PoolOptions.push_back(std::move(fresh));
        options = &m_PoolOptions.back();
    }
    return SpawnFrom(static_cast<std::size_t>(options - m_PoolOptions.data()), position, rotation);
}

Pool::Instance Pool::Spawn(const Instance& template_) {
    return Spawn(template_, Engine::Vector3::zero(), Engine::Quaternion::identity());
}

// Takes the first record whose live template has this name. A name alone gives no template to make
// a record from, so an unknown one returns null.
Pool::Instance Pool::Spawn(const std::string& templateName, const Engine::Vector3& position,
                           const Engine::Quaternion& rotation) {
    for (std::size_t i = 0; i < m_PoolOptions.size(); ++i) {
        const Instance& prefab = m_PoolOptions[i].prefab;
        if (!Engine::IsNull(prefab) && prefab->name() == templateName) return SpawnFrom(i, position, rotation);
    }
    return nullptr;
}

Pool::Instance Pool::Spawn(const std::string& templateName) {
    return Spawn(templateName, Engine::Vector3::zero(), Engine::Quaternion::identity());
}

void Pool::PutAside(PoolOptions& options, const Instance& instance) {
    Instance keep = instance;  // the argument may be an element of a list changed below
    if (m_container && keep->transform()->parent() != m_container) keep->transform()->SetParent(m_container, true);
    options.Deactivate(keep);
    // Deactivate has sent "OnDespawn" by now and its receivers may have changed m_AllActive, so
    // the position is searched only here.
    auto it = std::find(m_AllActive.begin(), m_AllActive.end(), keep);
    if (it != m_AllActive.end()) m_AllActive.erase(it);
}

void Pool::Despawn(const Instance& instance) {
    if (Engine::IsNull(instance)) return;
    PoolOptions* options = FindHolding(instance);
    if (!options) {
        Engine::Debug::LogWarning("Can't despawn - Prefab not found: " + instance->name() + " in Pool " + PoolName());
        return;
    }
    PutAside(*options, instance);
}

void Pool::Despawn(const Instance& instance, float time) { StartCoroutine(DespawnLater(PoolTimeObject{instance, time})); }

// The item is taken by value so that the coroutine keeps its own copy across the wait; a reference
// to the caller's temporary would dangle.
Engine::Routine Pool::DespawnLater(PoolTimeObject item) {
    co_yield Engine::WaitForSeconds(item.time);
    // Despawned (or destroyed) meanwhile: nothing left to do.
    if (Engine::IsNull(item.instance)) co_return;
    // Looked up after the wait, since records can move meanwhile. Unlike in Despawn, a copy no
    // longer in use gives no warning.
    if (PoolOptions* options = FindHolding(item.instance)) PutAside(*options, item.instance);
}

void Pool::DespawnAll() {
    // Goes by index because an "OnDespawn" receiver may spawn a new template and so grow
    // m_PoolOptions, which would invalidate iterators.
    for (std::size_t i = 0; i < m_PoolOptions.size(); ++i) {
        std::vector<Instance> inUse = m_PoolOptions[i].active;  // the list as the call starts
        for (const Instance& instance : inUse) Despawn(instance);
    }
}

void Pool::PreLoad() {
    for (std::size_t i = 0; i < m_PoolOptions.size(); ++i) {
        // Copies in use count too, so a repeated call only tops up: with preLoad 5, 2 in use and 1
        // aside, it makes 2.
        while (m_PoolOptions[i].totalCount() < m_PoolOptions[i].preLoad) {
            PoolOptions& options = m_PoolOptions[i];
            Instance copy = options.PreLoad(options.prefab, Engine::Vector3::zero(), Engine::Quaternion::identity(),
                                            m_container);
            if (!copy) break;  // no template: skipped after the warning
        }
    }
}

// Copies in use do not count towards the number kept: with preLoad 3, 4 in use and 5 aside,
// passing true destroys the 2 put aside last.
void Pool::DestroyUnused(bool limitToPreLoad) {
    for (PoolOptions& options : m_PoolOptions) options.ClearUpUnused(limitToPreLoad);
}

void Pool::DestroyPrefabCount(const Instance& template_, std::int32_t count) {
    // A null template is not looked up, because it could match a record whose own template is
    // empty.
    PoolOptions* options = Engine::IsNull(template_) ? nullptr : FindByTemplate(template_);
    if (!options) {
        Engine::Debug::LogError("Prefab to destroy count of Pool " + PoolName() + " not found: " +
                                (Engine::IsNull(template_) ? std::string("null") : template_->name()));
        return;
    }
    // Only put-aside copies are destroyed; a count of zero or less does nothing.
    options->DestroyCount(count);
}

template <class R>
void Pool::Describe(R& r) {
    r.property("container", &Pool::container);
    r.field("_PoolOptions", &Pool::m_PoolOptions);
    r.field("_AllActive", &Pool::m_AllActive);
    r.property("Count", &Pool::Count);
    r.method("get_Item", &Pool::GetItem);
    // The full forms first: a lookup by name finds them.
    r.method("Spawn", static_cast<Instance (Pool::*)(const Instance&, const Engine::Vector3&, const Engine::Quaternion&)>(
                          &Pool::Spawn));
    r.method("Spawn", static_cast<Instance (Pool::*)(const Instance&)>(&Pool::Spawn));
    r.method("Spawn", static_cast<Instance (Pool::*)(const std::string&, const Engine::Vector3&,
                                                     const Engine::Quaternion&)>(&Pool::Spawn));
    r.method("Spawn", static_cast<Instance (Pool::*)(const std::string&)>(&Pool::Spawn));
    r.method("Despawn", static_cast<void (Pool::*)(const Instance&)>(&Pool::Despawn));
    r.method("Despawn", static_cast<void (Pool::*)(const Instance&, float)>(&Pool::Despawn));
    r.method("PreLoad", &Pool::PreLoad);
    r.method("DestroyUnused", &Pool::DestroyUnused);
    r.method("DestroyPrefabCount", &Pool::DestroyPrefabCount);
}
CORVANE_DEFINE_TYPE(Pool, "Pool")
// Scripts spawn from the pools PoolService hands out, so the pool itself is exported too.
CORVANE_LUA_EXPORT(Pool)

} // namespace Corvane::Service::Pools
