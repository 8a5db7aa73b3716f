#pragma once
// One Lua 5.4 virtual machine with the binding layer to host objects: every exported class as
// a global, host objects as userdata with one identity per object, script functions held by
// host code as references released at the next Tick. Scripts get the standard libraries less
// what lets them write into host memory (see SafeLibraries.h): precompiled chunks, native
// libraries, the debug library's reach into host functions.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/Variant.h"

struct lua_State;

namespace Engine::Lua {

struct EnvCore;

class LuaEnv {
public:
    // Answers the source of a module for `require`: nothing when this loader does not have it;
    // throwing refuses the module with the exception's message.
    using Loader = std::function<std::optional<std::string>(const std::string& module)>;

    struct Options {
        // Lua's own searchers of package.path and package.cpath. Off, `require` finds only
        // preloaded modules and what the host's loaders answer.
        bool fileSearchers = true;
    };

    LuaEnv();
    explicit LuaEnv(Options options);
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    // The environment a state belongs to (null once disposed).
    static LuaEnv* FromState(lua_State* L);

    lua_State* state() const;
    bool disposed() const;
    // Closes the VM. Host references into it (LuaFunction) become inert; later calls through
    // them throw InvalidOperationException. Disposing (or destroying the environment) while a
    // call into the VM runs - a script that makes its host drop the environment - closes the
    // VM once the outermost call has returned; no new call starts meanwhile.
    void Dispose();

    // Every call below runs protected: a script error (a raising metamethod a script put on _G
    // included) throws LuaError with the traceback.

    // Runs a chunk; a script error throws LuaError with the traceback.
    void DoString(std::string_view source, const std::string& chunkName = "chunk");
    // Runs a chunk and answers its first result.
    Variant Evaluate(std::string_view source, const std::string& chunkName = "chunk");

    // Adds a module searcher to `package.searchers`, right after the preload searcher: it is
    // asked before the file searchers.
    void AddLoader(Loader loader);

    // A global, or the value at a dotted path of tables ("UI.Shop.Awake"); empty when missing.
    Variant GetGlobal(std::string_view name) const;
    Variant GetInPath(std::string_view dottedPath) const;
    void SetGlobal(const std::string& name, const Variant& value);

    // Releases the references host code has dropped and sweeps destroyed objects out of the
    // identity cache (their userdata read as null from then on). A tick asked for while a call
    // into the VM runs (by a script) only releases references: the sweep waits for the next
    // tick, as a host member running further down may belong to an object it would let go of.
    void Tick();

    // Registry references currently held by host code (leak checks in tests).
    std::size_t liveReferences() const;
    // Host objects currently cached as userdata.
    std::size_t cachedObjects() const;

private:
    lua_State* Live() const;

    std::shared_ptr<EnvCore> m_core;
};

} // namespace Engine::Lua
