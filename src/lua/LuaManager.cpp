/*
 * Owns the Lua environment and drives the scripts from the engine's frame and application events.
 * Init creates the component, whose constructor builds the environment and its module loader.
 * UpdateFlow then opens the script bundle and runs the update script; StartMain reopens the bundle
 * and runs the main script. Both bind global Lua functions to members that the engine hooks call
 * once `started` is set. On quit, a started manager calls OnQuit, drops the bindings and disposes
 * the environment. Dotring, UpdateFlow, StartMain and Tick throw when there is no manager.
 */
#include "lua/LuaManager.h"

#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/ContentContract.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Time.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManagerGet.h"
#include "lua/ScriptLoadError.h"
#include "lua/SignatureLoader.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/LuaEnv.h"

namespace LuaFramework {

namespace {

Engine::Ref<LuaManager> s_instance;
// In seconds, and static, so it can be set before Init and outlives any one manager.
float s_tickInterval = 10.0f;

constexpr const char* kPublicKeyResource = Corvane::Service::ContentContract::kPublicKeyResource;
constexpr const char* kScriptBundle = Corvane::Service::ContentContract::kScriptBundleName;

// Returns an empty string both when the asset is missing and when loading it throws, so a key
// problem does not escape from here into the constructor.
std::string ReadPublicKey() {
    try {
        if (auto text = Engine::Resources::Load<Engine::TextAsset>(kPublicKeyResource))
            return std::string(text->text());
    } catch (const std::exception&) {
        // No package to read from: no key.
    }
    return {};
}

} // namespace

LuaManager::LuaManager() { CreateEnvironment(); }

LuaManager::~LuaManager() = default;

void LuaManager::CreateEnvironment() {
    // Only the verifying loader answers `require`: Lua's own file and C-library searchers are
    // off, so no script reaches the VM without its signature (outside the development mode).
    m_luaenv = std::make_unique<Engine::Lua::LuaEnv>(Engine::Lua::LuaEnv::Options{.fileSearchers = false});
    // The first value of the pair says whether to skip verification. It is asked for at each load
    // because Init sets the mode only after this constructor has run.
    SignatureLoader::Reader reader = [](const std::string& name) {
        return std::make_pair(LuaFileLoader::beZip(), LuaFileLoader::Instance()->ReadFile(name));
    };
    std::string key = ReadPublicKey();
    try {
        // On failure m_loader stays null and the manager is still usable: the function registered
        // below then takes its second branch.
        m_loader = std::make_shared<SignatureLoader>(key, reader);
    } catch (const std::exception&) {
        Engine::Debug::LogError(std::string("LuaManager: the script key \"") + kPublicKeyResource +
                                "\" is missing or unreadable; only development scripts can run");
    }
    // Captured by value, so the registered function shares ownership of the loader and does not
    // depend on this object.
    std::shared_ptr<SignatureLoader> loader = m_loader;
    m_luaenv->AddLoader([loader, reader](const std::string& name) -> std::optional<std::string> {
        if (loader) return loader->Load(name);
        auto [skip, bytes] = reader(name);
        // Without a key, a module that was not found is passed on as not found, and development
        // scripts go through unverified. Any other script is refused with an exception.
        if (!bytes || skip) return bytes;
        throw ScriptLoadError(name + " has invalid signature!");
    });
}

LuaManager* LuaManager::instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

// Turns a missing manager into a clear exception, so the static functions need no null checks of
// their own.
static LuaManager& Required() {
    LuaManager* m = LuaManager::instance();
    if (!m) throw Engine::InvalidOperationException("LuaManager is not initialised; call LuaManager.Init first");
    return *m;
}

void LuaManager::Init() {
    auto go = Engine::GameObject::Create("LuaManager");
    Engine::Object::DontDestroyOnLoad(go);
    s_instance = go->AddComponent<LuaManager>();
    LuaFileLoader::Init();
    LuaFileLoader::set_beZip(AssetBundles::AssetBundleManager::SimulateAssetBundleInEditor());
}

void LuaManager::Dotring(const std::string& chunk) {
    LuaManager& m = Required();
    if (!m.m_luaenv || m.m_luaenv->disposed())
        throw Engine::InvalidOperationException("the Lua environment has been disposed");
    m.m_luaenv->DoString(chunk, "chunk");
}

void LuaManager::UpdateFlow(Engine::Action callback) {
    Required();
    LuaFileLoader::Instance()->AddSearchBundle(kScriptBundle, [callback] {
        // Looked up again rather than captured, because the bundle may open many frames later,
        // when the manager may have been destroyed.
        LuaManager& m = Required();
        Dotring("require('Basic/UpdateFlow')");
        m.onUpdate = GetFunc<Engine::Action>("OnUpdate");
        if (!callback) throw Engine::ArgumentNullException("UpdateFlow needs a callback");
        callback();
        // Set last: if the script or the callback throws, this line is not reached and `started`
        // keeps its earlier value.
        m.started = true;
    });
}

void LuaManager::StartMain() {
    LuaManager& m = Required();
    auto loader = LuaFileLoader::Instance();
    // The bundle opened for the update flow is closed first, so that Main runs from a freshly
    // opened file, which the update may have replaced.
    loader->RemoveSearchBundle(kScriptBundle);
    // `started` may still be true from UpdateFlow, so without this the old OnUpdate would go on
    // running while the bundle reopens.
    m.onUpdate = nullptr;
    loader->AddSearchBundle(kScriptBundle, [] {
        LuaManager& self = Required();
        Dotring("require('Basic/Main')");
        // These globals exist only after Basic/Main has run. All but Main are optional: one that
        // is missing stays null and its hook does nothing.
        self.onUpdate = GetFunc<Engine::Action>("OnUpdate");
        self.onFixedUpdate = GetFunc<Engine::Action>("OnFixedUpdate");
        self.onLateUpdate = GetFunc<Engine::Action>("OnLateUpdate");
        self.onPause = GetFunc<Engine::Action>("OnPause");
        self.onResume = GetFunc<Engine::Action>("OnResume");
        self.onQuit = GetFunc<Engine::Action>("OnQuit");
        self.onLevelLoaded = GetFunc<Engine::Delegate<void(int)>>("OnLevelLoaded");
        auto main = GetFunc<Engine::Action>("Main");
        if (!main) throw Engine::InvalidOperationException("the main script defines no global function 'Main'");
        main();
        self.started = true;
        // Main returned: the content it runs on has started, so it is no longer on trial.
        Corvane::Service::AssetService::NoteMainStarted();
    });
}

void LuaManager::AddSearchBundle(const std::string& name, Engine::Action callBack) {
    LuaFileLoader::Instance()->AddSearchBundle(name, std::move(callBack));
}

void LuaManager::RemoveSearchBundle(const std::string& name) { LuaFileLoader::Instance()->RemoveSearchBundle(name); }

void LuaManager::Tick() {
    LuaManager& m = Required();
    if (m.m_luaenv) m.m_luaenv->Tick();
}

float LuaManager::tickInterval() { return s_tickInterval; }
void LuaManager::set_tickInterval(float seconds) { s_tickInterval = seconds; }

Engine::Variant LuaManager::GetValue(const std::string& name) {
    LuaManager& m = Required();
    // After disposal a read gives an empty Variant, whereas Dotring throws; a missing manager
    // throws in both.
    if (!m.m_luaenv || m.m_luaenv->disposed()) return {};
    return m.m_luaenv->GetGlobal(name);
}

Engine::Variant LuaManager::GetValueInPath(const std::string& path) {
    LuaManager& m = Required();
    if (!m.m_luaenv || m.m_luaenv->disposed()) return {};
    return m.m_luaenv->GetInPath(path);
}

void LuaManager::Update() {
    if (!started) return;
    // An interval of zero or less turns the periodic tick off; scripts can still call Tick
    // themselves.
    if (s_tickInterval > 0.0f) {
        timer += Engine::Time::deltaTime();
        // The comparison is strict and the excess is dropped. With an interval of 10 and frames of
        // 0.5 s, frame 20 reaches 10.0 and does nothing, frame 21 reaches 10.5, ticks and restarts
        // from 0.
        if (timer > s_tickInterval && m_luaenv) {
            timer = 0.0f;
            m_luaenv->Tick();
        }
    }
    if (onUpdate) onUpdate();
}

void LuaManager::FixedUpdate() {
    if (started && onFixedUpdate) onFixedUpdate();
}

void LuaManager::LateUpdate() {
    if (started && onLateUpdate) onLateUpdate();
}

void LuaManager::OnApplicationPause(bool paused) {
    // A pause or resume that comes before the scripts have started is dropped, not delivered
    // later.
    if (!started) return;
    if (paused) {
        if (onPause) onPause();
    } else if (onResume) {
        onResume();
    }
}

void LuaManager::OnSceneLoaded(int buildIndex) {
    if (started && onLevelLoaded) onLevelLoaded(buildIndex);
}

void LuaManager::OnApplicationQuit() {
    if (!started) return;
    // OnQuit needs a live environment, so it runs first. The bindings refer to Lua functions and
    // are let go before the environment that holds them is disposed.
    if (onQuit) onQuit();
    ClearBindings();
    if (m_luaenv) m_luaenv->Dispose();
}

void LuaManager::ClearBindings() {
    onUpdate = nullptr;
    onFixedUpdate = nullptr;
    onLateUpdate = nullptr;
    onPause = nullptr;
    onResume = nullptr;
    onQuit = nullptr;
    onLevelLoaded = nullptr;
}

void LuaManager::OnDestroy() {
    // A second Init points s_instance at a newer manager; the check keeps the older one's
    // destruction from clearing it.
    if (s_instance.get() == this) s_instance.reset();
}

// The strings are the names under which the functions are registered, so renaming one breaks the
// scripts that use it. `instance` has no setter and is read-only; tickInterval can be read and
// written.
template <class R>
void LuaManager::Describe(R& r) {
    r.method("Init", &LuaManager::Init);
    r.method("Dotring", &LuaManager::Dotring);
    r.method("UpdateFlow", &LuaManager::UpdateFlow);
    r.method("StartMain", &LuaManager::StartMain);
    r.method("AddSearchBundle", &LuaManager::AddSearchBundle);
    r.method("RemoveSearchBundle", &LuaManager::RemoveSearchBundle);
    r.method("Tick", static_cast<void (*)()>(&LuaManager::Tick));
    r.property("instance", &LuaManager::instance);
    r.property("tickInterval", &LuaManager::tickInterval, &LuaManager::set_tickInterval);
}
CORVANE_DEFINE_TYPE(LuaManager, "LuaManager")
CORVANE_LUA_EXPORT(LuaManager)

} // namespace LuaFramework
