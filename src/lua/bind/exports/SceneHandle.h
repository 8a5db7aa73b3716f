#pragma once
// A loaded scene as scripts hold it: a small value naming the scene by its handle, so that a
// script keeping it after the scene is unloaded reads a closed scene instead of a dangling one.
// Include only from .cpp files (it brings the Lua stack conversions for Scene*).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scenes/Scene.h"
#include "lua/bind/Stack.h"

namespace Engine {
class GameObject;
}

namespace Engine::Lua {

struct SceneHandle {
    std::uint64_t runtime = 0;  // the runtime the scene belongs to
    int handle = 0;             // 0: no scene
    int buildIndexValue = -1;

    static SceneHandle Of(const Scene* scene);
    // The scene while it is loaded (or the scene of objects kept across loads); else null.
    Scene* Resolve() const;

    std::string name() const;  // kept after unloading
    std::string path() const;
    int buildIndex() const { return buildIndexValue; }
    bool isLoaded() const { return Resolve() != nullptr; }
    int rootCount() const;
    bool IsValid() const { return handle != 0; }
    std::vector<Ref<GameObject>> GetRootGameObjects() const;

    friend bool operator==(const SceneHandle& a, const SceneHandle& b) {
        return a.runtime == b.runtime && a.handle == b.handle;
    }
};

template <>
struct LuaValueName<SceneHandle> {
    static const char* Name() { return "Scene"; }
};

// Host members take and answer Scene*; scripts see the handle value.
template <>
struct Stack<Scene*> {
    static std::string Name() { return "Scene"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TNIL || t == LUA_TNONE ? 1 : Stack<SceneHandle>::Match(L, i);
    }
    static Scene* To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
        return Stack<SceneHandle>::To(L, i, ok).Resolve();
    }
    static void Push(lua_State* L, const Scene* scene) {
        if (scene)
            Stack<SceneHandle>::Push(L, SceneHandle::Of(scene));
        else
            lua_pushnil(L);
    }
};

} // namespace Engine::Lua
