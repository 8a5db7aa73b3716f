#pragma once
// Keeps the named pools of template copies on one persistent component, so that scripts and
// framework code reach any pool by its name.
#include <map>
#include <string>

#include "core/IService.h"
#include "engine/object/Behaviour.h"

namespace Corvane::Service {

namespace Pools {
class Pool;
}

class PoolService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(PoolService, Engine::Behaviour)
public:
    using PoolMap = std::map<std::string, Engine::Ref<Pools::Pool>>;

    std::string servicename() const override { return "PoolService"; }

    // Creates the persistent object "PoolService" and makes its component the instance.
    static void Init();
    // The service component made last; null when there is none (or it was destroyed).
    static PoolService* instance();

    // The registered pools by name.
    PoolMap& Pools() { return m_Pools; }
    const PoolMap& Pools() const { return m_Pools; }
    void set_Pools(PoolMap pools) { m_Pools = std::move(pools); }

    // Registers the pool under its object's name; a taken name is refused with an error.
    void Add(const Engine::Ref<Pools::Pool>& pool);
    // Makes a child object of the service with that name and a pool on it (which registers
    // itself); a taken name is refused with an error.
    void CreatePool(const std::string& poolName);
    bool ContainsPool(const std::string& poolName) const;
    // The pool, or null after an error.
    Engine::Ref<Pools::Pool> GetPool(const std::string& poolName) const;
    // Puts aside every copy in use of the pool.
    void DeactivateAllInstances(const std::string& poolName);
    // Destroys the pool's object (and the copies still under it) and forgets the name.
    void DestroyPool(const std::string& poolName);
    void DestroyAllPools();
    // Destroys the put-aside copies of every pool (all, or those beyond each preload count).
    void DestroyAllInactive(bool limitToPreLoad);
    // Every pool: puts aside all copies in use, then destroys put-aside copies as above.
    void ClearAllInstance(bool limitTopPreLoad);

    template <class R>
    static void Describe(R& r);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    PoolMap m_Pools;
};

} // namespace Corvane::Service
