#pragma once
// Drives a scene object from a Lua module: the module's Awake, Start and Destroy functions
// (found as moduleName + ".Awake" ...) run when the component is created, starts and goes.
#include <string>

#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"

namespace Engine {
class GameObject;
}

namespace LuaFramework {

class LuaBehaviour : public Engine::Behaviour {
    CORVANE_OBJECT(LuaBehaviour, Engine::Behaviour)
public:
    // The module: a global table or a dotted path of tables ("UI.Shop"). Empty at creation:
    // the object's name.
    std::string moduleName;

    template <class R>
    static void Describe(R& r) {
        r.field("moduleName", &LuaBehaviour::moduleName);
    }

protected:
    // Created, started, destroyed: subclasses extend these.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The module's function of that name ("Awake" -> moduleName + ".Awake"), or null.
    template <class D>
    D Lookup(const char* function) const;

private:
    Engine::Delegate<void(Engine::GameObject*)> m_awake;
    Engine::Action m_start;
    Engine::Action m_destroy;
};

} // namespace LuaFramework
