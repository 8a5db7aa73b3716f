#pragma once
// Remembers loaded assets by (bundle name, asset name), so a repeated request is answered without
// touching the bundle again. It only holds references: it never creates, copies or destroys them.
#include <string>
#include <unordered_map>

#include "engine/object/Behaviour.h"

namespace Corvane::Service {

class GameObjectsPool : public Engine::Behaviour {
    CORVANE_OBJECT(GameObjectsPool, Engine::Behaviour)
public:
    GameObjectsPool();
    ~GameObjectsPool() override;

    // The component made last; null once it has been destroyed.
    static GameObjectsPool* Instance();

    // Maps the pair to obj; a different object already mapped there is replaced after a warning.
    void AddToPool(const std::string& assetBundleName, const std::string& assetName,
                   const Engine::Ref<Engine::Object>& obj);
    // The mapped object, or null when either name is not mapped.
    Engine::Ref<Engine::Object> GetObjFromPool(const std::string& assetBundleName,
                                               const std::string& assetName) const;
    // Whether the pair is mapped (also when its object has been destroyed since).
    bool IsContainsKey(const std::string& assetBundleName, const std::string& assetName) const;
    // Forgets every bundle.
    void ClearObjectsPool();
    // Forgets the assets of one bundle; the bundle's (empty) entry stays.
    void ClearObjectsPool(const std::string& assetBundleName);

    template <class R>
    static void Describe(R& r);

private:
    using AssetMap = std::unordered_map<std::string, Engine::Ref<Engine::Object>>;
    std::unordered_map<std::string, AssetMap> m_dicObjectPool;
};

} // namespace Corvane::Service
