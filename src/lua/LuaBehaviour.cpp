/*
 * Binds a scene object to the functions of one Lua module: Awake looks them up once and keeps
 * them, Start and OnDestroy call what was found, and a function the module lacks is skipped.
 */
#include "lua/LuaBehaviour.h"

#include "engine/object/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/LuaManagerGet.h"
#include "lua/bind/ClassBuilder.h"

namespace LuaFramework {

template <class D>
D LuaBehaviour::Lookup(const char* function) const {
    return LuaManager::GetFuncInPath<D>(moduleName + "." + function);
}

void LuaBehaviour::Awake() {
    if (moduleName.empty()) moduleName = gameObject()->name();
    // All three are looked up before the script's Awake runs, so a Start or Destroy that Awake
    // itself first defines is not found.
    m_awake = Lookup<Engine::Delegate<void(Engine::GameObject*)>>("Awake");
    m_start = Lookup<Engine::Action>("Start");
    m_destroy = Lookup<Engine::Action>("Destroy");
    if (m_awake) m_awake(gameObject());
}

void LuaBehaviour::Start() {
    if (m_start) m_start();
}

void LuaBehaviour::OnDestroy() {
    // Cleared even when the script's Destroy fails, so the functions can be collected.
    Engine::Action destroy = std::move(m_destroy);
    m_awake = nullptr;
    m_start = nullptr;
    m_destroy = nullptr;
    if (destroy) destroy();
}

// Lookup's body is visible in this file only, so the handler type that LuaCollisionTrigger asks
// for must be instantiated here or linking fails.
template Engine::Delegate<void(Engine::GameObject*, Engine::Collision*)>
LuaBehaviour::Lookup<Engine::Delegate<void(Engine::GameObject*, Engine::Collision*)>>(const char*) const;

CORVANE_DEFINE_TYPE(LuaBehaviour, "LuaBehaviour")
CORVANE_LUA_EXPORT(LuaBehaviour)

} // namespace LuaFramework
