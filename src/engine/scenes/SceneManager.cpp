/*
 * Owns the scenes and carries out every load and unload through DoLoad and DoUnload. Immediate
 * calls reach DoLoad directly, while asynchronous ones wrap the same work in a SceneOperation that
 * the runtime tracks and polls in a later frame. Loaded scenes live in m_loaded, and m_keep is
 * held apart so that Single loads do not touch it. Callers get raw Scene pointers, so an unloaded
 * scene is parked in m_unloaded for a while instead of being freed at once.
 */
#include "engine/scenes/SceneManager.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneDocument.h"

namespace Engine {

namespace {

// Runs one piece of scene work from Poll, once activation is allowed and the frame count has
// passed that of the request: work requested in frame 10 runs in frame 11 at the earliest.
class SceneOperation final : public AsyncOperation {
public:
    SceneOperation(Runtime& rt, std::function<void()> work) : m_runtime(rt), m_work(std::move(work)) {
        m_requestFrame = rt.time().frameCount;
        set_progress(0.9f);
    }
    bool Poll() override {
        if (m_runtime.time().frameCount <= m_requestFrame || !allowSceneActivation()) return false;
        if (m_work) {
            // Taken out and cleared before the call, so a nested Poll, or one after the work has
            // thrown, cannot run it a second time.
            auto work = std::move(m_work);
            m_work = nullptr;
            work();
        }
        return true;
    }

private:
    Runtime& m_runtime;
    std::function<void()> m_work;
    std::int64_t m_requestFrame;
};

// Cuts at the first dot of the last path part: "Scenes/Main.scene" gives "Main", and
// "Level.1.scene" gives "Level".
std::string StemOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.find('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

} // namespace

// Reads the package's scene list, so the runtime must already have its package. The kept scene
// takes handle 1 and the empty starting scene handle 2, which gives new objects an active scene
// before any load.
SceneManager::SceneManager(Runtime& runtime) : m_runtime(runtime) {
    m_keep = std::make_unique<Scene>("DontDestroyOnLoad", "", -1, m_nextHandle++);
    m_loaded.push_back(std::make_unique<Scene>("Untitled", "", -1, m_nextHandle++));
    m_active = m_loaded.back().get();
    for (const std::string& name : runtime.package().sceneNames()) {
        const Package* package = &runtime.package();
        // The package is captured by pointer and must outlive these functions; the name is copied.
        // When no document is returned, the scene stays empty.
        m_builtin.push_back(Builtin{name, [package, name](Scene& scene) {
                                        if (auto doc = package->ReadSceneDocument(name))
                                            InstantiateSceneDocument(*doc, scene);
                                    }});
    }
}

SceneManager::~SceneManager() = default;

void SceneManager::RegisterBuiltinScene(std::string name, Populate populate) {
    m_builtin.push_back(Builtin{std::move(name), std::move(populate)});
}

// The first match in build order wins, even if a later entry matches the full text and this one
// only the stem. Without a match *index is left untouched, which is how BuildIndexOf comes to
// return -1. The pointer refers into m_builtin, so it holds only until another scene is
// registered.
const SceneManager::Builtin* SceneManager::FindBuiltin(std::string_view nameOrPath, int* index) const {
    std::string stem = StemOf(nameOrPath);
    for (std::size_t i = 0; i < m_builtin.size(); ++i) {
        if (m_builtin[i].name == nameOrPath || m_builtin[i].name == stem) {
            if (index) *index = static_cast<int>(i);
            return &m_builtin[i];
        }
    }
    return nullptr;
}

int SceneManager::BuildIndexOf(std::string_view nameOrPath) const {
    int index = -1;
    FindBuiltin(nameOrPath, &index);
    return index;
}

const SceneManager::Builtin* SceneManager::RequireBuiltin(std::string_view nameOrPath, int* index) const {
    const Builtin* b = FindBuiltin(nameOrPath, index);
    if (!b)
        Debug::LogError("Scene '" + std::string(nameOrPath) +
                        "' couldn't be loaded because it is not in the package's scene list.");
    return b;
}

Scene* SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
    int index = -1;
    const Builtin* b = RequireBuiltin(nameOrPath, &index);
    // Name and path come from the registered entry, not the argument: "Scenes/Main.scene" loads as
    // "Main" with path "Scenes/Main".
    return b ? DoLoad(b->name, "Scenes/" + b->name, index, b->populate, mode) : nullptr;
}

Scene* SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_builtin.size())) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded.");
        return nullptr;
    }
    const Builtin& b = m_builtin[static_cast<std::size_t>(buildIndex)];
    return DoLoad(b.name, "Scenes/" + b.name, buildIndex, b.populate, mode);
}

Ref<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode) {
    int index = -1;
    const Builtin* b = RequireBuiltin(nameOrPath, &index);
    // The lookup happens now, so an unknown name fails at the request and not in a later frame.
    return b ? LoadSceneFromAsync(b->name, "Scenes/" + b->name, index, b->populate, mode) : nullptr;
}

Scene* SceneManager::LoadSceneFrom(std::string name, std::string path, int buildIndex, Populate populate,
                                   LoadSceneMode mode) {
    return DoLoad(std::move(name), std::move(path), buildIndex, populate, mode);
}

Ref<AsyncOperation> SceneManager::LoadSceneFromAsync(std::string name, std::string path, int buildIndex,
                                                     Populate populate, LoadSceneMode mode) {
    auto op = std::make_shared<SceneOperation>(
        m_runtime, [this, name = std::move(name), path = std::move(path), buildIndex,
                    populate = std::move(populate), mode]() mutable {
            // The strings are moved out of the closure, which is fine only because SceneOperation
            // runs its work once.
            DoLoad(std::move(name), std::move(path), buildIndex, populate, mode);
        });
    m_runtime.Track(op);
    return op;
}

Scene* SceneManager::DoLoad(std::string name, std::string path, int buildIndex, const Populate& populate,
                            LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // The list and the active scene are cleared before anything is destroyed, so code run by
        // the teardown does not find the old scenes through this manager.
        auto loaded = std::move(m_loaded);
        m_loaded.clear();
        m_active = nullptr;
        for (auto& s : loaded) {
            s->DestroyAllObjects();
            // Listeners get a scene that has no roots left and reports isLoaded() as false.
            m_sceneUnloaded.Invoke(s.get());
            m_unloaded.push_back(std::move(s));
        }
        TrimUnloaded();
    }
    m_loaded.push_back(std::make_unique<Scene>(std::move(name), std::move(path), buildIndex, m_nextHandle++));
    Scene* scene = m_loaded.back().get();
    Scene* previousActive = m_active;
    m_active = scene;  // objects created while filling it belong to it
    if (populate) {
        try {
            populate(*scene);
        } catch (const std::exception& e) {
            // A failed fill is logged only: the scene stays loaded with whatever was built, and
            // the load is still announced.
            Debug::LogException(e);
        }
    }
    // An additive load gives the active role back; the new scene keeps it only if none was active
    // before.
    if (mode == LoadSceneMode::Additive && previousActive) m_active = previousActive;
    // Set before the notifications, so listeners see a time since level load of 0.
    m_runtime.time().sceneLoadTime = m_runtime.time().time;
    m_sceneLoaded.Invoke(scene, mode);
    m_runtime.NotifySceneLoaded(scene->buildIndex());
    return scene;
}

void SceneManager::DoUnload(Scene* scene) {
    // Looked up again because the scene may have gone since the request, for instance through a
    // Single load.
    auto it = std::find_if(m_loaded.begin(), m_loaded.end(), [&](const auto& s) { return s.get() == scene; });
    if (it == m_loaded.end()) return;
    std::unique_ptr<Scene> owned = std::move(*it);
    m_loaded.erase(it);
    owned->DestroyAllObjects();
    // The first loaded scene takes over when the active one goes.
    if (m_active == scene) m_active = m_loaded.empty() ? nullptr : m_loaded.front().get();
    m_sceneUnloaded.Invoke(owned.get());
    m_unloaded.push_back(std::move(owned));
    TrimUnloaded();
}

// Drops the oldest first: with 11 parked scenes, 3 are freed and 8 stay. A pointer to an unloaded
// scene is therefore good only until eight more have been unloaded.
void SceneManager::TrimUnloaded() {
    constexpr std::size_t kKeep = 8;
    if (m_unloaded.size() > kKeep)
        m_unloaded.erase(m_unloaded.begin(), m_unloaded.end() - static_cast<std::ptrdiff_t>(kKeep));
}

Ref<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    return UnloadSceneAsync(GetSceneByName(name));
}

Ref<AsyncOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
    // Compares addresses without reading the scene, so a stale pointer is only reported. The kept
    // scene is not in m_loaded and is refused here too.
    if (!scene || std::none_of(m_loaded.begin(), m_loaded.end(), [&](const auto& s) { return s.get() == scene; })) {
        Debug::LogError("Scene to unload is not loaded.");
        return nullptr;
    }
    if (m_loaded.size() == 1) {
        Debug::LogError("Unloading the last loaded scene '" + scene->name() + "' is not supported.");
        return nullptr;
    }
    auto op = std::make_shared<SceneOperation>(m_runtime, [this, scene] { DoUnload(scene); });
    m_runtime.Track(op);
    return op;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    if (!scene || !scene->isLoaded() || scene == m_keep.get()) return false;
    m_active = scene;
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) const {
    for (const auto& s : m_loaded)
        if (s->name() == name) return s.get();
    return nullptr;
}

Scene* SceneManager::GetSceneAt(int index) const {
    if (index < 0 || index >= static_cast<int>(m_loaded.size())) return nullptr;
    return m_loaded[static_cast<std::size_t>(index)].get();
}

std::vector<Scene*> SceneManager::AllLoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : m_loaded) out.push_back(s.get());
    out.push_back(m_keep.get());
    return out;
}

void SceneManager::MoveToDontDestroyOnLoad(GameObject* root) {
    if (!root || root->scene() == m_keep.get()) return;
    // Holds the object while the old scene's list drops its reference. The object must have no
    // parent, as AddRootRaw does not detach it.
    Ref<GameObject> self = root->SelfRef<GameObject>();
    if (Scene* s = root->scene()) s->RemoveRoot(root);
    m_keep->AddRootRaw(self);
    if (!root->activeInHierarchy()) root->UpdateActiveInHierarchy(true);
}

// Kept objects go last. The emptied scenes stay in m_loaded and no unload events are raised.
void SceneManager::DestroyEverything() {
    for (auto& s : m_loaded) s->DestroyAllObjects();
    m_keep->DestroyAllObjects();
    m_active = nullptr;
}

} // namespace Engine
