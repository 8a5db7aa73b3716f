/*
 * Extends the module binding with three collision handlers, fetched after the base Awake and
 * dropped before the base OnDestroy, and forwards each physics event through one null-checked
 * call.
 */
#include "lua/LuaCollisionTrigger.h"

#include "engine/object/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace LuaFramework {

void LuaCollisionTrigger::Awake() {
    // The base goes first because it fills an empty moduleName, from which the lookups below build
    // their paths.
    LuaBehaviour::Awake();
    m_enter = Lookup<Handler>("OnCollisionEnter");
    m_exit = Lookup<Handler>("OnCollisionExit");
    m_stay = Lookup<Handler>("OnCollisionStay");
}

void LuaCollisionTrigger::OnDestroy() {
    // Dropped first because the base ends by running the script's Destroy, which may throw.
    m_enter = nullptr;
    m_exit = nullptr;
    m_stay = nullptr;
    LuaBehaviour::OnDestroy();
}

void LuaCollisionTrigger::Call(const Handler& handler, Engine::Collision& collision) {
    if (handler) handler(gameObject(), &collision);
}

void LuaCollisionTrigger::OnCollisionEnter(Engine::Collision& collision) { Call(m_enter, collision); }
void LuaCollisionTrigger::OnCollisionExit(Engine::Collision& collision) { Call(m_exit, collision); }
void LuaCollisionTrigger::OnCollisionStay(Engine::Collision& collision) { Call(m_stay, collision); }

CORVANE_DEFINE_TYPE(LuaCollisionTrigger, "LuaCollisionTrigger")
CORVANE_LUA_EXPORT(LuaCollisionTrigger)

} // namespace LuaFramework
