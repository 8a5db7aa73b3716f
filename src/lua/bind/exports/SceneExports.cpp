// Scene management as scripts see it: SceneManager's statics over the current runtime's scenes,
// and Scene values.
#include <string>
#include <string_view>

#include "engine/base/Event.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/exports/SceneHandle.h"

namespace Engine::Lua {

namespace {

// Looked up on each call, so the bound functions hold no manager and work on whichever runtime is
// current when the script calls them.
SceneManager& Scenes() { return Runtime::Current().scenes(); }

// LoadScene is overloaded, so its bare address would be ambiguous; these four names each pick one
// overload. The Scene* they return goes through Stack<Scene*>, which gives scripts a SceneHandle,
// or nil for null.
Scene* LoadByName(std::string_view name) { return Scenes().LoadScene(name); }
Scene* LoadByNameMode(std::string_view name, LoadSceneMode mode) { return Scenes().LoadScene(name, mode); }
Scene* LoadByIndex(int index) { return Scenes().LoadScene(index); }
Scene* LoadByIndexMode(int index, LoadSceneMode mode) { return Scenes().LoadScene(index, mode); }

// Returned by reference so that listeners are added to the manager's own event and not to a copy.
Event<Scene*, LoadSceneMode>& SceneLoaded() { return Scenes().sceneLoaded(); }
Event<Scene*>& SceneUnloaded() { return Scenes().sceneUnloaded(); }

// The handle's operator== is a friend defined inside the class and has no name whose address could
// be taken, hence this wrapper.
bool SameScene(const SceneHandle& a, const SceneHandle& b) { return a == b; }
std::string SceneText(const SceneHandle& s) { return "Scene: " + s.name(); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(SceneManager, "SceneManager", [](auto& r) {
    r.summary("Loads built-in scenes by name or build index; the loaded scenes.");
    r.method("LoadScene", &L::LoadByName);
    r.method("LoadScene", &L::LoadByNameMode);
    r.method("LoadScene", &L::LoadByIndex);
    r.method("LoadScene", &L::LoadByIndexMode);
    r.method("GetActiveScene", +[] { return L::Scenes().GetActiveScene(); });
    // The argument arrives as null both for nil and for a handle whose scene has been unloaded,
    // because Stack<Scene*>::To resolves it first.
    r.method("SetActiveScene", +[](Scene* scene) { return L::Scenes().SetActiveScene(scene); });
    r.method("GetSceneByName", +[](std::string_view name) { return L::Scenes().GetSceneByName(name); });
    r.method("GetSceneAt", +[](int index) { return L::Scenes().GetSceneAt(index); });
    r.property("sceneCount", +[] { return L::Scenes().sceneCount(); });
    r.property("sceneCountInBuildSettings", +[] { return L::Scenes().sceneCountInBuildSettings(); });
    r.event("sceneLoaded", &L::SceneLoaded);
    r.event("sceneUnloaded", &L::SceneUnloaded);
})

CORVANE_LUA_EXPORT_AS(L::SceneHandle, "Scene", [](auto& r) {
    r.summary("A loaded scene; after unloading it keeps its name and reads as not loaded.");
    r.property("name", &L::SceneHandle::name);
    r.property("path", &L::SceneHandle::path);
    r.property("buildIndex", &L::SceneHandle::buildIndex);
    r.property("isLoaded", &L::SceneHandle::isLoaded);
    r.property("rootCount", &L::SceneHandle::rootCount);
    r.method("IsValid", &L::SceneHandle::IsValid);
    r.method("GetRootGameObjects", &L::SceneHandle::GetRootGameObjects);
    r.meta("__eq", &L::SameScene);
    // Takes the pairs that are not two scenes, so comparing a scene with another kind of object
    // answers false instead of failing on the argument types. Lua calls __eq only for two tables
    // or two userdata; scene == 5 is false without it.
    r.meta("__eq", +[](const Variant&, const Variant&) { return false; });
    r.meta("__tostring", &L::SceneText);
})

namespace {
[[maybe_unused]] const bool corvane_lua_load_scene_mode = Engine::Lua::ExportEnum<LoadSceneMode>(
    "LoadSceneMode", {{"Single", LoadSceneMode::Single}, {"Additive", LoadSceneMode::Additive}});
} // namespace
