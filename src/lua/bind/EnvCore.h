#pragma once
// The state an environment shares with the references host code holds into it. It outlives
// the VM: a reference dropped after Dispose finds `L` null and does nothing.
#include <atomic>
#include <cstddef>
#include <deque>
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

    // Calls from the host into the VM running now, nested ones included (see VmCall). Disposing
    // while one runs (a script that makes its host drop the environment) only marks the VM
    // closing: it is closed when the outermost call has returned.
    int calls = 0;
    bool closing = false;
    std::shared_ptr<EnvCore> keepUntilClosed;  // set while a close waits for the calls to end

    // Whether new calls may start.
    bool open() const { return L != nullptr && !closing; }
    // Closes the VM now (the calls have ended). May free this core.
    void Close();

    // Registry slots.
    int objectCache = 0;  // weak-valued table: Object* (light userdata) -> its userdata
    // Instance metatables by exact host type; types that are not exported borrow the
    // metatable of their nearest exported base (filled on first push).
    std::unordered_map<const TypeInfo*, int> objectMetatables;
    std::vector<int> valueMetatables;  // by value slot; 0 = none
    std::deque<LuaEnv::Loader> loaders;  // a loader may add loaders while it runs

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

// Nesting deeper than this (host -> Lua -> host -> ...) raises an error instead of running the
// host out of machine stack. Lua bounds its own nesting of C calls per thread; this bounds the
// paths Lua does not count, such as routines started from routines, each on its own thread.
constexpr int kMaxNestedCalls = 160;

// One call from the host into the VM, for as long as it runs: running a chunk, calling a
// script function, resuming a script routine, ticking. Throws LuaError when the calls nest
// too deeply.
class VmCall {
public:
    explicit VmCall(EnvCore& core) : m_core(core) {
        if (core.calls >= kMaxNestedCalls) ThrowTooDeep();
        ++core.calls;
    }
    ~VmCall() {
        if (--m_core.calls == 0 && m_core.closing) m_core.Close();
    }
    VmCall(const VmCall&) = delete;
    VmCall& operator=(const VmCall&) = delete;

private:
    [[noreturn]] static void ThrowTooDeep();
    EnvCore& m_core;
};

} // namespace Engine::Lua
