#include "lua/bind/SafeLibraries.h"

#include <lua.hpp>

#include <cstring>

#include "lua/bind/StackGuard.h"

namespace Engine::Lua {

namespace {

// Each wrapper keeps the library function it narrows as upvalue 1 and calls it in its own
// frame, so that stack levels (debug.getlocal's) count as they do for the original.
lua_CFunction Original(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1)); }

// The mode argument at `arg` with binary chunks taken out: "bt" and "t" become "t", "b" becomes
// "" (nothing loads: Lua reports the text chunk it refused).
void TextOnly(lua_State* L, int arg) {
    const char* mode = luaL_optstring(L, arg, "bt");
    const bool text = std::strchr(mode, 't') != nullptr;
    if (lua_gettop(L) < arg) lua_settop(L, arg);  // an environment after it stays absent
    lua_pushstring(L, text ? "t" : "");
    lua_replace(L, arg);
}

int Load(lua_State* L) {  // load(chunk [, chunkname [, mode [, env]]])
    TextOnly(L, 3);
    return Original(L)(L);
}

int LoadFile(lua_State* L) {  // loadfile([filename [, mode [, env]]])
    TextOnly(L, 2);
    return Original(L)(L);
}

int DoFileContinue(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int DoFile(lua_State* L) {  // dofile([filename])
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, &DoFileContinue);
    return DoFileContinue(L, 0, 0);
}

// `require`'s searcher of Lua files along package.path, for source text only (upvalue 1: the
// package table, 2: the original package.searchpath).
int SearchSourceFile(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, 1);
    if (lua_getfield(L, lua_upvalueindex(1), "path") != LUA_TSTRING)
        return luaL_error(L, "'package.path' must be a string");
    lua_call(L, 2, 2);  // the file, or fail and the files tried
    if (lua_isnil(L, -2)) return 1;
    const char* file = lua_tostring(L, -2);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file, lua_tostring(L, -1));
    lua_pushstring(L, file);
    return 2;  // the chunk and the file name, passed on to it
}

bool IsCFunction(lua_State* L, int i) { return lua_iscfunction(L, i) != 0; }

int GetUpvalue(lua_State* L) {  // debug.getupvalue(f, n)
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (IsCFunction(L, 1)) return 0;  // as for an upvalue that does not exist
    return Original(L)(L);
}

int SetUpvalue(lua_State* L) {  // debug.setupvalue(f, n, value)
    luaL_checktype(L, 1, LUA_TFUNCTION);
    luaL_checkany(L, 3);
    if (IsCFunction(L, 1)) return 0;
    return Original(L)(L);
}

int UpvalueId(lua_State* L) {  // debug.upvalueid(f, n)
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (IsCFunction(L, 1)) {
        luaL_pushfail(L);
        return 1;
    }
    return Original(L)(L);
}

// Whether debug.getlocal / setlocal ([thread,] level, n, ...) names the call of a C function.
bool NamesCFrame(lua_State* L) {
    int arg = 0;
    lua_State* thread = L;
    if (lua_type(L, 1) == LUA_TTHREAD) {
        thread = lua_tothread(L, 1);
        arg = 1;
    }
    if (lua_type(L, arg + 1) == LUA_TFUNCTION) return false;  // a function's parameter names
    lua_Debug ar;
    if (!lua_isinteger(L, arg + 1) || !lua_getstack(thread, static_cast<int>(lua_tointeger(L, arg + 1)), &ar))
        return false;  // the original reports the bad level
    lua_getinfo(thread, "S", &ar);
    return ar.what != nullptr && std::strcmp(ar.what, "C") == 0;
}

int GetLocal(lua_State* L) {
    if (NamesCFrame(L)) {
        luaL_pushfail(L);  // as for a local that does not exist
        return 1;
    }
    return Original(L)(L);
}

int SetLocal(lua_State* L) {
    if (NamesCFrame(L)) {
        luaL_pushfail(L);
        return 1;
    }
    return Original(L)(L);
}

// table[name] = wrapper(table[name]); the table is on top.
void Narrow(lua_State* L, const char* name, lua_CFunction wrapper) {
    StackGuard guard(L, StackGuard::Leaves, 0);
    if (lua_getfield(L, -1, name) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
}

} // namespace

void OpenSafeLibraries(lua_State* L, bool fileSearchers) {
    StackGuard guard(L, StackGuard::Leaves, 0);
    luaL_openlibs(L);

    lua_pushglobaltable(L);
    Narrow(L, "load", &Load);
    Narrow(L, "loadfile", &LoadFile);
    lua_pushcfunction(L, &DoFile);
    lua_setfield(L, -2, "dofile");
    lua_pop(L, 1);

    lua_getglobal(L, LUA_LOADLIBNAME);
    const int package = lua_gettop(L);
    lua_pushnil(L);
    lua_setfield(L, package, "loadlib");
    lua_getfield(L, package, "searchers");
    const int searchers = lua_gettop(L);
    // 1 preload, 2 Lua files, 3 native libraries, 4 native libraries by their root name.
    for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, searchers)); i >= 2; --i) {
        if (i == 2 && fileSearchers) break;
        lua_pushnil(L);
        lua_rawseti(L, searchers, i);
    }
    if (fileSearchers) {
        lua_pushvalue(L, package);
        lua_getfield(L, package, "searchpath");
        lua_pushcclosure(L, &SearchSourceFile, 2);
        lua_rawseti(L, searchers, 2);
    }
    lua_pop(L, 2);

    lua_getglobal(L, LUA_DBLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "getregistry");
    Narrow(L, "getupvalue", &GetUpvalue);
    Narrow(L, "setupvalue", &SetUpvalue);
    Narrow(L, "upvalueid", &UpvalueId);
    Narrow(L, "getlocal", &GetLocal);
    Narrow(L, "setlocal", &SetLocal);
    lua_pop(L, 1);
}

} // namespace Engine::Lua
