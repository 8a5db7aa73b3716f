#pragma once
// The state an environment shares with the references host code holds into it. It outlives
// the VM: a reference dropped after Dispose finds `L` null and does nothing.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lua/bind/LuaEnv.h"

namespace Engine {
class TypeInfo;
}

namespace Engine::Lua {

struct EnvCore : std::enable_shared_from_this<EnvCore> {
    lua_State* L = nullptr;
    LuaEnv* env = nullptr;

    // Registry slots.
    int objectCache = 0;  // weak-valued table: Object* (light userdata) -> its userdata
    // Instance metatables by exact host type; types that are not exported borrow the
    // metatable of their nearest exported base (filled on first push).
    std::unordered_map<const TypeInfo*, int> objectMetatables;
    std::vector<int> valueMetatables;  // by value slot; 0 = none
    std::vector<LuaEnv::Loader> loaders;

    std::atomic<std::size_t> liveRefs{0};

    // Registry references given up by host code, released at the next Tick. Host code may
    // drop a reference on any thread.
    void QueueRelease(int ref) {
        std::lock_guard lock(releaseMutex);
        releaseQueue.push_back(ref);
    }
    std::vector<int> TakeReleases() {
        std::lock_guard lock(releaseMutex);
        return std::exchange(releaseQueue, {});
    }

private:
    std::mutex releaseMutex;
    std::vector<int> releaseQueue;
};

} // namespace Engine::Lua
