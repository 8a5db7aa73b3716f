#pragma once
// Owns the application's one Lua VM: runs the update flow and then the main script, binds the
// global functions they define, and forwards the host's frame and life-cycle events to them.
#include <memory>
#include <string>

#include "engine/base/Delegate.h"
#include "engine/base/Variant.h"
#include "engine/object/Behaviour.h"

namespace Engine::Lua {
class LuaEnv;
}

namespace LuaFramework {

class SignatureLoader;

class LuaManager : public Engine::Behaviour {
    CORVANE_OBJECT(LuaManager, Engine::Behaviour)
public:
    LuaManager();
    ~LuaManager() override;

    // The manager made by Init; null before it (or once its object is gone).
    static LuaManager* instance();

    // Creates the persistent "LuaManager" object with its VM and readies the script loader.
    static void Init();
    // Runs a chunk named "chunk"; script errors reach the caller as Engine::Lua::LuaError.
    static void Dotring(const std::string& chunk);
    // Opens the script bundle, runs "Basic/UpdateFlow", binds OnUpdate, calls `callback`.
    static void UpdateFlow(Engine::Action callback);
    // Reopens the script bundle, runs "Basic/Main", binds the seven entry points, calls Main.
    static void StartMain();
    static void AddSearchBundle(const std::string& name, Engine::Action callBack);
    static void RemoveSearchBundle(const std::string& name);
    // Releases the references host code has dropped and sweeps destroyed objects now.
    static void Tick();

    // Seconds of game time between ticks of the VM; 0 or less: no tick.
    static float tickInterval();
    static void set_tickInterval(float seconds);

    // A global, or the value at a dotted path of tables; empty when missing. The typed forms
    // (GetFunc<T>, GetFuncInPath<T>) are in lua/LuaManagerGet.h.
    static Engine::Variant GetValue(const std::string& name);
    static Engine::Variant GetValueInPath(const std::string& path);
    template <class T>
    static T GetFunc(const std::string& name);
    template <class T>
    static T GetFuncInPath(const std::string& path);

    Engine::Lua::LuaEnv* luaenv() const { return m_luaenv.get(); }

    Engine::Action onUpdate;
    Engine::Action onFixedUpdate;
    Engine::Action onLateUpdate;
    Engine::Action onPause;
    Engine::Action onResume;
    Engine::Action onQuit;
    Engine::Delegate<void(int)> onLevelLoaded;
    float timer = 0.0f;
    bool started = false;

    template <class R>
    static void Describe(R& r);

protected:
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnSceneLoaded(int buildIndex) override;
    void OnDestroy() override;

private:
    void CreateEnvironment();
    void RunFlow(const char* statement);
    void ClearBindings();

    std::unique_ptr<Engine::Lua::LuaEnv> m_luaenv;
    std::shared_ptr<SignatureLoader> m_loader;
};

} // namespace LuaFramework
