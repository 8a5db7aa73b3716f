#include <string>

#include "lua/bind/Stack.h"

namespace Engine::Lua {

namespace {

// Whether a thread is suspended in a call (the main thread, a coroutine that resumed another,
// the one running): resuming it is refused before Lua sees it.
bool IsRunning(lua_State* L, lua_State* co) {
    lua_Debug ar;
    return co == L || (lua_status(co) == LUA_OK && lua_getstack(co, 0, &ar));
}

// Runs the routine's thread to its next yield and says what it waits for: false when it has
// finished. The VM is in use only for the step, not while the routine waits.
bool Step(const LuaRef& thread, double& seconds, Ref<Coroutine>& target) {
    lua_State* L = thread.Live();
    VmCall call(thread.core());
    // The main thread may be suspended in the middle of a C function's call (routines start
    // routines, each on its own thread): nothing stays on its stack while the routine runs.
    StackGuard guard(L);
    if (!lua_checkstack(L, LUA_MINSTACK)) throw LuaError("stack overflow", "");
    if (!thread.Push(L)) return false;
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);  // the reference keeps the thread alive
    if (!co) return false;
    if (IsRunning(thread.core().L, co))
        throw LuaError(co == thread.core().L ? "the main thread cannot run as a routine"
                                             : "cannot resume non-suspended coroutine",
                       "");
    int results = 0;
    int status = lua_resume(co, L, 0, &results);
    if (status == LUA_OK) {
        lua_settop(co, 0);
        return false;
    }
    if (status != LUA_YIELD) {
        const char* text = lua_tostring(co, -1);
        std::string message = text ? text : "error in a script routine";
        luaL_traceback(L, co, nullptr, 0);
        std::string traceback = lua_tostring(L, -1);
        throw LuaError(message, traceback);
    }
    if (results > 0) {
        int first = lua_gettop(co) - results + 1;
        if (lua_type(co, first) == LUA_TNUMBER) {
            seconds = lua_tonumber(co, first);
        } else if (ObjectBox* box = ToBox(co, first); box && IsLiveObject(box)) {
            target = std::dynamic_pointer_cast<Coroutine>(box->ref);
        }
    }
    lua_pop(co, results);
    return true;
}

} // namespace

Engine::Routine RunScriptRoutine(std::shared_ptr<LuaRef> thread) {
    while (true) {
        double seconds = -1;
        Ref<Coroutine> target;
        if (!Step(*thread, seconds, target)) co_return;
        if (target)
            co_yield target;
        else if (seconds >= 0)
            co_yield Engine::WaitForSeconds(static_cast<float>(seconds));
        else
            co_yield nullptr;
    }
}

} // namespace Engine::Lua
