#pragma once
// Script routines: a Lua function (run as a new Lua coroutine) or a Lua coroutine handed to a
// host operation that takes a routine (CoroutineService.Execute, Behaviour:StartCoroutine, ...).
// Include only from .cpp files (through Stack.h).
#include <memory>

#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Routine.h"

namespace Engine::Lua {

// One resume per step. What the script yields says what it waits for: nothing (or nil) the
// next frame, a number that many seconds of game time, a started routine (a Coroutine handle)
// until that one ends. A script error ends the routine with LuaError.
Engine::Routine RunScriptRoutine(std::shared_ptr<LuaRef> thread);

template <>
struct Stack<Engine::Routine> {
    static std::string Name() { return "fun()|thread"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TFUNCTION || t == LUA_TTHREAD ? 3 : 0;
    }
    static Engine::Routine To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TTHREAD) return RunScriptRoutine(std::make_shared<LuaRef>(L, i));
        if (t != LUA_TFUNCTION) {
            ok = false;
            return {};
        }
        int fn = lua_absindex(L, i);
        lua_State* co = lua_newthread(L);
        lua_pushvalue(L, fn);
        lua_xmove(L, co, 1);
        auto thread = std::make_shared<LuaRef>(L, -1);
        lua_pop(L, 1);
        return RunScriptRoutine(std::move(thread));
    }
};

} // namespace Engine::Lua
