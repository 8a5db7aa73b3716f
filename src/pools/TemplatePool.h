#pragma once
// A named pool of template copies on its own scene object: spawning reuses a put-aside copy or
// makes a new one, despawning deactivates the copy and keeps it, now or after a delay.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/object/Behaviour.h"
#include "pools/PoolOptions.h"
#include "pools/PoolTimeObject.h"

namespace Engine {
class GameObject;
class Transform;
}

namespace Corvane::Service::Pools {

class Pool : public Engine::Behaviour {
    CORVANE_OBJECT(Pool, Engine::Behaviour)
public:
    using Instance = Engine::Ref<Engine::GameObject>;

    Pool() = default;

    // The pool's own transform: the parent of every copy it hands out or takes back.
    Engine::Transform* container() const { return m_container; }
    // One record per template; may be filled before the pool's object first becomes active.
    std::vector<PoolOptions>& poolOptions() { return m_PoolOptions; }
    const std::vector<PoolOptions>& poolOptions() const { return m_PoolOptions; }
    // Every copy in use, in spawn order.
    const std::vector<Instance>& allActive() const { return m_AllActive; }
    // The number of copies in use, and the one at a position (IndexOutOfRangeException outside).
    std::int32_t Count() const { return static_cast<std::int32_t>(m_AllActive.size()); }
    Instance operator[](std::int32_t index) const { return GetItem(index); }
    Instance GetItem(std::int32_t index) const;

    // A copy of the template in use at the world placement, or null when the template's cap is
    // reached. A template seen for the first time gets its own record (no preload, no cap).
    Instance Spawn(const Instance& template_, const Engine::Vector3& position, const Engine::Quaternion& rotation);
    Instance Spawn(const Instance& template_);
    // As above for the first record whose template has exactly this name; null when none has.
    Instance Spawn(const std::string& templateName, const Engine::Vector3& position,
                   const Engine::Quaternion& rotation);
    Instance Spawn(const std::string& templateName);
    // Puts a copy in use aside (a warning when the pool does not hold it).
    void Despawn(const Instance& instance);
    // Puts a copy aside after `time` seconds of game time, if it is still in use then.
    void Despawn(const Instance& instance, float time);
    // Puts aside every copy in use when the call starts.
    void DespawnAll();
    // Makes copies until every template has its preload count of copies.
    void PreLoad();
    // Destroys put-aside copies of every template (all, or those beyond the preload count).
    void DestroyUnused(bool limitToPreLoad);
    // Destroys the `count` most recently put-aside copies of the template.
    void DestroyPrefabCount(const Instance& template_, std::int32_t count);

    template <class R>
    static void Describe(R& r);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    PoolOptions* FindByTemplate(const Instance& template_);
    // The record whose copies in use include the instance, or null.
    PoolOptions* FindHolding(const Instance& instance);
    Instance SpawnFrom(std::size_t optionsIndex, const Engine::Vector3& position, const Engine::Quaternion& rotation);
    // Takes the instance back from the record that holds it.
    void PutAside(PoolOptions& options, const Instance& instance);
    Engine::Routine DespawnLater(PoolTimeObject item);
    std::string PoolName() const;

    Engine::Transform* m_container = nullptr;
    std::vector<PoolOptions> m_PoolOptions;
    std::vector<Instance> m_AllActive;
};

} // namespace Corvane::Service::Pools
