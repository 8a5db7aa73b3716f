/*
 * Turns a live scene into a small value and finds the scene again on demand. Of copies the
 * identifying numbers into the handle and stores name and path in a table shared by all handles,
 * from which name and path answer even after unloading. Whatever needs the live scene goes through
 * Resolve, which searches the loaded scenes anew each time, so no pointer is kept.
 */
#include "lua/bind/exports/SceneHandle.h"

#include <map>
#include <utility>

#include "engine/object/GameObject.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"

namespace Engine::Lua {

namespace {

struct Names {
    std::string name;
    std::string path;
};

// Scene names by (runtime, handle), remembered as scripts first see a scene: an unloaded scene
// still answers its name (a sceneUnloaded listener asks for it). Main thread only.
std::map<std::pair<std::uint64_t, int>, Names>& Remembered() {
    static std::map<std::pair<std::uint64_t, int>, Names> names;
    return names;
}

const Names* Lookup(const SceneHandle& s) {
    auto it = Remembered().find({s.runtime, s.handle});
    return it == Remembered().end() ? nullptr : &it->second;
}

} // namespace

SceneHandle SceneHandle::Of(const Scene* scene) {
    SceneHandle h;
    if (!scene) return h;
    Runtime* rt = Runtime::TryCurrent();
    h.runtime = rt ? rt->id() : 0;
    h.handle = scene->handle();
    h.buildIndexValue = scene->buildIndex();
    // Overwrites an earlier entry, so the table holds the name and path as of the latest
    // conversion.
    Remembered().insert_or_assign({h.runtime, h.handle}, Names{scene->name(), scene->path()});
    return h;
}

Scene* SceneHandle::Resolve() const {
    Runtime* rt = Runtime::TryCurrent();
    // Handle numbers are looked up only in the runtime that issued them; under another runtime the
    // same number could belong to a different scene.
    if (!rt || rt->id() != runtime || handle == 0) return nullptr;
    for (Scene* s : rt->scenes().AllLoadedScenes())
        if (s->handle() == handle) return s;
    return nullptr;
}

std::string SceneHandle::name() const {
    const Names* n = Lookup(*this);
    return n ? n->name : std::string();
}

std::string SceneHandle::path() const {
    const Names* n = Lookup(*this);
    return n ? n->path : std::string();
}

int SceneHandle::rootCount() const {
    Scene* s = Resolve();
    return s ? static_cast<int>(s->rootCount()) : 0;
}

std::vector<Ref<GameObject>> SceneHandle::GetRootGameObjects() const {
    Scene* s = Resolve();
    return s ? s->GetRootGameObjects() : std::vector<Ref<GameObject>>{};
}

} // namespace Engine::Lua
