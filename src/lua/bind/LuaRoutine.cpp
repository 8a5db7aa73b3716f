#include <string>

#include "lua/bind/Stack.h"

namespace Engine::Lua {

Engine::Routine RunScriptRoutine(std::shared_ptr<LuaRef> thread) {
    while (true) {
        lua_State* L = thread->Live();
        if (!thread->Push(L)) co_return;
        lua_State* co = lua_tothread(L, -1);
        lua_pop(L, 1);  // the reference keeps the thread alive
        int results = 0;
        int status = lua_resume(co, L, 0, &results);
        if (status == LUA_OK) {
            lua_settop(co, 0);
            co_return;
        }
        if (status != LUA_YIELD) {
            const char* text = lua_tostring(co, -1);
            std::string message = text ? text : "error in a script routine";
            luaL_traceback(L, co, nullptr, 0);
            std::string traceback = lua_tostring(L, -1);
            lua_pop(L, 1);
            throw LuaError(message, traceback);
        }
        double seconds = -1;
        Ref<Coroutine> target;
        if (results > 0) {
            int first = lua_gettop(co) - results + 1;
            if (lua_type(co, first) == LUA_TNUMBER) {
                seconds = lua_tonumber(co, first);
            } else if (ObjectBox* box = ToBox(co, first); box && IsLiveObject(box)) {
                target = std::dynamic_pointer_cast<Coroutine>(box->ref);
            }
        }
        lua_pop(co, results);
        if (target)
            co_yield target;
        else if (seconds >= 0)
            co_yield Engine::WaitForSeconds(static_cast<float>(seconds));
        else
            co_yield nullptr;
    }
}

} // namespace Engine::Lua
