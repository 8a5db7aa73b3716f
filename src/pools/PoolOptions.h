#pragma once
// The copies of one template in a pool: those in use and those put aside for reuse, with the
// preload count, the optional cap on copies in use and the running copy number used for names.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace Engine {
class GameObject;
class Transform;
}

namespace Corvane::Service::Pools {

struct PoolOptions {
    using IsDescribedStruct = void;
    using Instance = Engine::Ref<Engine::GameObject>;

    std::vector<Instance> active;    // in use
    std::vector<Instance> inactive;  // put aside (deactivated), oldest first
    Instance prefab;                 // the template
    std::int32_t preLoad = 0;
    bool limit = false;
    std::int32_t maxCount = 0;
    std::int32_t index = 0;  // copies made so far; never reset

    std::int32_t totalCount() const { return static_cast<std::int32_t>(active.size() + inactive.size()); }

    // Makes a deactivated copy of template at the world placement and keeps it aside; null
    // (after a warning) without a template. The copy is made under parent when one is given.
    Instance PreLoad(const Instance& template_, const Engine::Vector3& position, const Engine::Quaternion& rotation,
                     Engine::Transform* parent = nullptr);
    // Reuses the oldest put-aside copy, or makes a new one unless the cap is reached (null then);
    // places it, marks it in use, activates it and sends it "OnSpawn".
    Instance Activate(const Engine::Vector3& position, const Engine::Quaternion& rotation,
                      Engine::Transform* parent = nullptr);
    // Moves the instance from in use to put aside, sends it "OnDespawn" and deactivates it.
    void Deactivate(const Instance& instance);
    // Destroys the put-aside copies: all of them, or only those beyond the first preLoad.
    void ClearUpUnused(bool limitToPreLoad);
    // Destroys the count most recently put-aside copies (all of them, after a warning, when
    // fewer are put aside).
    void DestroyCount(std::int32_t count);
    // Forgets every copy and the template without destroying anything.
    void ClearUp();

    template <class R>
    static void Describe(R& r) {
        r.field("active", &PoolOptions::active);
        r.field("inactive", &PoolOptions::inactive);
        r.field("prefab", &PoolOptions::prefab);
        r.field("preLoad", &PoolOptions::preLoad);
        r.field("limit", &PoolOptions::limit);
        r.field("maxCount", &PoolOptions::maxCount);
        r.field("index", &PoolOptions::index);
    }

private:
    Instance MakeCopy(const Instance& template_, const Engine::Vector3& position, const Engine::Quaternion& rotation,
                      Engine::Transform* parent);
};

} // namespace Corvane::Service::Pools
