/*
 * Keeps reference-counted bundles for the whole application and advances their loading and release
 * once per frame. A load call puts a name in the downloading map and takes references on its
 * dependencies; Update() moves finished names to the loaded map or records an error, then steps
 * the waiting operations, then runs down the timers of released bundles. All of this lives in one
 * shared state, and only the component recorded as its driver advances it. Initialize() has to run
 * first to create that driver, and a manifest has to be registered before ordinary bundles can be
 * loaded.
 */
#include "assets/AssetBundleManager.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "assets/AssetBundleLoadAllAssetsOperationFull.h"
#include "assets/AssetBundleLoadAssetOperationFull.h"
#include "assets/AssetBundleLoadLevelOperation.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"
#include "engine/runtime/Time.h"
#include "schedule/CoroutineService.h"

namespace AssetBundles {

namespace {

// Time a released bundle is kept for reuse, counted down by Time::deltaTime in Update().
constexpr float kUnloadDelay = 10.0f;
constexpr const char* kManifestAssetName = Engine::AssetBundleManifest::kAssetName;
constexpr const char* kNoManifest = "Please initialize AssetBundleManifest";

// The load of a bundle that no file can be found for: it finishes at the next completion
// point without a bundle, so the name fails like a file that gives no bundle.
class UnplacedBundleRequest final : public Engine::AssetBundleCreateRequest {
public:
    Engine::Ref<Engine::AssetBundle> assetBundle() const override { return nullptr; }
    bool Poll() override { return true; }
};

// A name moves from downloading to loaded, and from there to unloaded once its last reference is
// released with a delay. An entry in errors outranks one in loaded during lookups and is removed
// only by a state reset, so a name that failed once keeps failing until then.
struct ManagerState {
    std::map<std::string, Engine::Ref<Engine::AssetBundleManifest>> manifests;
    std::map<std::string, LoadedAssetBundle> loaded;
    std::map<std::string, LoadedWWW> downloading;
    std::map<std::string, std::string> errors;
    std::vector<Engine::Ref<AssetBundleLoadOperation>> inProgress;
    // The first non-empty manifest answer for each name. Lookups use it to wait for dependencies,
    // and releases use it to give their references back.
    std::map<std::string, std::vector<std::string>> dependencies;
    // Bundles without references that are still open until their timer runs out; a new load can
    // take them back from here.
    std::map<std::string, UnLoadedAssetBundle> unloaded;
    AssetBundleManager::LogMode logMode = AssetBundleManager::LogMode::All;
    std::int32_t simulate = -1;
    AssetBundleManager::BundleLoader loader;
    // What each name's open file was loaded as (BundleResolver::contentHash), and whether it is
    // a manifest bundle; set when its file load starts.
    struct OpenedAs {
        std::string contentHash;
        bool manifest = false;
    };
    std::map<std::string, OpenedAs> openedAs;
    AssetBundleManager* driver = nullptr;  // the component whose update advances the work
    AssetBundleManager::BundleResolver resolver;
};

// Never destroyed: bundles still held at exit must not be closed after the host is gone.
ManagerState& S() {
    static ManagerState* state = new ManagerState();
    return *state;
}

// Only the driver and the resolver survive a reset. A loader set before Initialize() is therefore
// lost, while a resolver set before it stays in force.
void ResetState() {
    ManagerState& s = S();
    AssetBundleManager* driver = s.driver;
    AssetBundleManager::BundleResolver resolver = std::move(s.resolver);
    s = ManagerState();
    s.driver = driver;
    s.resolver = std::move(resolver);
}

Engine::Ref<Engine::AssetBundleCreateRequest> StartFileLoad(const std::optional<std::string>& path) {
    // Reached when the resolver finds no file, or when no fullPath resolver is set. The empty
    // request lets Update() record the failure in the same way as for an unusable file.
    if (!path) {
        auto request = std::make_shared<UnplacedBundleRequest>();
        Engine::Runtime::Current().Track(request);
        return request;
    }
    if (S().loader) return S().loader(*path);
    return Engine::AssetBundle::LoadFromFileAsync(*path);
}

} // namespace

AssetBundleManager::AssetBundleManager() = default;
AssetBundleManager::~AssetBundleManager() {
    // A component that has already been replaced must not clear its successor.
    if (S().driver == this) S().driver = nullptr;
}

void AssetBundleManager::Initialize() {
    ManagerState& s = S();
    if (AssetBundleManager* old = s.driver; old && !old->IsDestroyed() && old->gameObject()) {
        // Cleared before the destruction so that the old component's OnDestroy() sees it is no
        // longer the driver and leaves the state alone; the reset below is then the only one.
        s.driver = nullptr;
        Engine::Object::DestroyImmediate(old->gameObject()->SelfRef<Engine::GameObject>());
    }
    s.driver = nullptr;
    ResetState();
    Corvane::Service::CoroutineService::set_levelOperationFactory(
        [](const std::string& bundle, const std::string& level, bool isAdditive) {
            return std::make_shared<AssetBundleLoadLevelOperation>(bundle, level, isAdditive, true);
        });
    auto go = Engine::GameObject::Create("AssetBundleManager");
    // Scene switches, including the non-additive ones made by level operations, must not take the
    // manager with them.
    Engine::Object::DontDestroyOnLoad(go);
    // Until this assignment the new component is not the driver, so its Update() and OnDestroy()
    // return without touching the state.
    s.driver = go->AddComponent<AssetBundleManager>().get();
}

void AssetBundleManager::OnDestroy() {
    // The state belongs to the application that made this component: it ends with it.
    if (S().driver != this) return;
    ResetState();
    // ResetState() carries the driver over, so it has to be cleared separately.
    S().driver = nullptr;
}

AssetBundleManager::LogMode AssetBundleManager::logMode() { return S().logMode; }
// The initial -1 means the value was never set and reads as false.
bool AssetBundleManager::SimulateAssetBundleInEditor() { return S().simulate == 1; }
void AssetBundleManager::set_SimulateAssetBundleInEditor(bool value) { S().simulate = value ? 1 : 0; }
void AssetBundleManager::set_bundleLoader(BundleLoader loader) { S().loader = std::move(loader); }
void AssetBundleManager::set_bundleResolver(BundleResolver resolver) { S().resolver = std::move(resolver); }

void AssetBundleManager::Log(LogType logType, const std::string& text) {
    // Errors are logged in every mode; other texts only when the mode is All.
    if (logType == LogType::Error)
        Engine::Debug::LogError("[AssetBundleManager] " + text);
    else if (S().logMode == LogMode::All)
        Engine::Debug::Log("[AssetBundleManager] " + text);
}

// --- manifests ---

Engine::Ref<AssetBundleLoadManifestOperation> AssetBundleManager::LoadManifest(
    const std::string& manifestAssetBundleName) {
    // Null means the manifest is already registered, so callers must be ready to have no operation
    // to wait for.
    if (S().manifests.count(manifestAssetBundleName)) return nullptr;
    // The true flag skips the check for a registered manifest, which could not pass for the first
    // one, and also skips dependency loading.
    LoadAssetBundle(manifestAssetBundleName, true);
    auto op = std::make_shared<AssetBundleLoadManifestOperation>(manifestAssetBundleName, kManifestAssetName,
                                                                 &Engine::AssetBundleManifest::StaticType());
    S().inProgress.push_back(op);
    return op;
}

void AssetBundleManager::AddAssetBundleManifestObj(const std::string& manifestname,
                                                   const Engine::Ref<Engine::AssetBundleManifest>& manifest) {
    // The first manifest registered under a name stays; null and later duplicates are ignored.
    if (Engine::IsNull(manifest) || S().manifests.count(manifestname)) return;
    S().manifests.emplace(manifestname, manifest);
    CloseWaitingBundlesWithChangedContent();
}

Engine::Ref<Engine::AssetBundleManifest> AssetBundleManager::GetAssetBundleManifest(const std::string& manifestname) {
    auto it = S().manifests.find(manifestname);
    return it == S().manifests.end() ? nullptr : it->second;
}

// Bundles already open and the recorded dependencies stay. Ordinary loads are refused again until
// another manifest is registered.
void AssetBundleManager::ClearAssetBundleManifests() { S().manifests.clear(); }

// --- loading ---

void AssetBundleManager::LoadAssetBundle(const std::string& assetBundleName, bool isLoadingAssetBundleManifest) {
    // Dependencies can only be looked up in a manifest, so without one nothing is started. An
    // operation queued after such a refusal reports its own error on its first update if the
    // bundle is not already held.
    if (!isLoadingAssetBundleManifest && S().manifests.empty()) {
        Engine::Debug::LogError(kNoManifest);
        return;
    }
    LoadAssetBundleInternal(assetBundleName, isLoadingAssetBundleManifest);
    if (!isLoadingAssetBundleManifest) LoadDependencies(assetBundleName);
}

bool AssetBundleManager::LoadAssetBundleInternal(const std::string& assetBundleName,
                                                 bool isLoadingAssetBundleManifest) {
    // This call is not a mere query: when it returns true it has already taken the reference for
    // this load.
    if (IsAssetBundleAlreadyLoad(assetBundleName)) return true;
    ManagerState& s = S();
    std::optional<std::string> path;
    if (s.resolver.fullPath) path = s.resolver.fullPath(assetBundleName, isLoadingAssetBundleManifest);
    std::string contentHash;
    if (s.resolver.contentHash) contentHash = s.resolver.contentHash(assetBundleName, isLoadingAssetBundleManifest);
    // Stored before the load starts so that HasContentChanged() can later compare what was opened
    // with what the resolver reports by then. Without a contentHash resolver the text is empty and
    // the bundle never counts as changed.
    s.openedAs.insert_or_assign(assetBundleName, ManagerState::OpenedAs{std::move(contentHash),
                                                                          isLoadingAssetBundleManifest});
    auto request = StartFileLoad(path);
    Engine::Debug::Log("LoadAssetBundleInternal....." + path.value_or(""));
    Engine::Debug::Log(assetBundleName + "::::LoadAssetBundleInternal....." + "Engine.AssetBundleCreateRequest");
    S().downloading.insert_or_assign(assetBundleName, LoadedWWW(std::move(request)));
    return false;
}

// Takes a reference if the bundle is already held in some form, and returns false if a file load
// has to be started. For example, a loaded bundle with 2 references leaves here with 3.
bool AssetBundleManager::IsAssetBundleAlreadyLoad(const std::string& assetBundleName) {
    ManagerState& s = S();
    if (auto it = s.loaded.find(assetBundleName); it != s.loaded.end()) {
        ++it->second.m_ReferencedCount;
        return true;
    }
    if (auto it = s.downloading.find(assetBundleName); it != s.downloading.end()) {
        // References gathered during the download are passed on to the loaded entry when it
        // finishes.
        ++it->second.m_ReferencedCount;
        return true;
    }
    if (auto it = s.unloaded.find(assetBundleName); it != s.unloaded.end()) {
        // Reviving it would hand out the old content's bytes: close it and read the new file.
        if (HasContentChanged(assetBundleName)) {
            // This erases the entry that the iterator points to, so the iterator must not be used
            // afterwards. Returning false makes the caller open the new file.
            CloseWaitingBundlesWithChangedContent();
            return false;
        }
        // A waiting bundle has no references left, so it restarts with exactly the one taken by
        // this load.
        s.loaded.insert_or_assign(assetBundleName, LoadedAssetBundle(it->second.m_AssetBundle, 1));
        s.unloaded.erase(it);
        Log(LogType::Info, assetBundleName + "++++++++++++正准备释放，恢复到已加载完成列表++++++++++++++++");
        return true;
    }
    return false;
}

bool AssetBundleManager::HasContentChanged(const std::string& assetBundleName) {
    ManagerState& s = S();
    auto opened = s.openedAs.find(assetBundleName);
    // Both the hash from opening and the current one must be known. If either is missing the
    // content counts as unchanged and the open bundle is kept.
    if (opened == s.openedAs.end() || opened->second.contentHash.empty() || !s.resolver.contentHash) return false;
    const std::string now = s.resolver.contentHash(assetBundleName, opened->second.manifest);
    return !now.empty() && now != opened->second.contentHash;
}

void AssetBundleManager::CloseWaitingBundlesWithChangedContent() {
    ManagerState& s = S();
    // Names are collected first because erasing from the map inside the range loop would
    // invalidate its iterator.
    std::vector<std::string> changed;
    for (const auto& [name, waiting] : s.unloaded)
        if (HasContentChanged(name)) changed.push_back(name);
    for (const auto& name : changed) {
        auto it = s.unloaded.find(name);
        // As when its grace period runs out: the objects already taken from it stay alive.
        if (!Engine::IsNull(it->second.m_AssetBundle)) it->second.m_AssetBundle->Unload(false);
        s.unloaded.erase(it);
        Log(LogType::Info,
            name + ": the content has changed since its file was opened; closed instead of kept for reuse");
    }
}

void AssetBundleManager::LoadDependencies(const std::string& assetBundleName) {
    if (S().manifests.empty()) {
        Engine::Debug::LogError(kNoManifest);
        return;
    }
    std::vector<std::string> list;
    // False keeps the bundle itself out of the list at the top level; recursive calls add the
    // names they visit.
    GetAllDependencies(assetBundleName, list, false);
    // A dependency cycle leads back to the bundle itself: it is held once, by its own load.
    for (const auto& dependency : list)
        if (dependency != assetBundleName) LoadAssetBundleInternal(dependency, false);
}

// Walks the dependencies depth first, with the list serving both as result and as record of
// visited names, which ends cycles. If A needs B and B needs A, starting at A adds B, then A, and
// stops on meeting B again; LoadDependencies() then skips A.
void AssetBundleManager::GetAllDependencies(const std::string& assetBundleName, std::vector<std::string>& list,
                                            bool isLoop) {
    if (std::find(list.begin(), list.end(), assetBundleName) != list.end()) return;
    if (isLoop) list.push_back(assetBundleName);
    std::vector<std::string> answer;
    // Manifests are asked in name order, and the first non-empty answer wins.
    for (const auto& [name, manifest] : S().manifests) {
        if (Engine::IsNull(manifest)) continue;
        answer = manifest->GetAllDependencies(assetBundleName);
        if (!answer.empty()) break;
    }
    if (answer.empty()) return;
    // An answer already recorded is kept even if a manifest registered later would give a
    // different one.
    S().dependencies.try_emplace(assetBundleName, answer);
    for (const auto& dependency : answer) GetAllDependencies(dependency, list, true);
}

// Returns null with an empty error while the bundle is loading, waiting for a dependency or
// unknown, and null with a text once it has failed. The pointer refers to the map's own entry and
// is valid only until that entry is erased.
LoadedAssetBundle* AssetBundleManager::GetLoadedAssetBundle(const std::string& assetBundleName, std::string& error) {
    ManagerState& s = S();
    error.clear();
    if (auto it = s.errors.find(assetBundleName); it != s.errors.end()) {
        error = it->second;
        return nullptr;
    }
    auto it = s.loaded.find(assetBundleName);
    if (it == s.loaded.end()) return nullptr;
    // A dependency that failed does not hold the bundle back; one still loading does.
    if (auto deps = s.dependencies.find(assetBundleName); deps != s.dependencies.end())
        for (const auto& dependency : deps->second)
            if (s.downloading.count(dependency)) return nullptr;
    return &it->second;
}

// The lookup used by operations: it also turns a wait that could never end into an error.
LoadedAssetBundle* AssetBundleManager::GetLoadedAssetBundleFor(const std::string& assetBundleName,
                                                               std::string& error, bool& logged) {
    // A separate variable is needed because the lookup clears its error argument, which would wipe
    // a failure the operation recorded earlier.
    std::string found;
    LoadedAssetBundle* bundle = GetLoadedAssetBundle(assetBundleName, found);
    if (!found.empty()) error = found;
    if (bundle || !error.empty()) return bundle;
    ManagerState& s = S();
    // Still on its way, either downloading itself or held back by a dependency, so the operation
    // keeps waiting.
    if (s.loaded.count(assetBundleName) || s.downloading.count(assetBundleName)) return nullptr;
    error = s.manifests.empty()
                ? fmt::format("{0} cannot be loaded: {1}", assetBundleName, kNoManifest)
                : fmt::format("{0} cannot be loaded: no load of it was started", assetBundleName);
    // Marks the error as reported, so FailedLoggingOnce() does not log it a second time.
    logged = true;
    Engine::Debug::LogError(error);
    return nullptr;
}

// --- releasing ---

void AssetBundleManager::UnloadAssetBundle(const std::string& assetBundleName, bool isUnLoadedAssetBundles) {
    ManagerState& s = S();
    // A bundle already waiting for its delayed unload holds no references: a release without
    // delay closes it now; with the delay its grace period starts again. Its dependencies were
    // released when it began to wait and are not released a second time.
    if (auto it = s.unloaded.find(assetBundleName); it != s.unloaded.end() && !s.loaded.count(assetBundleName)) {
        if (isUnLoadedAssetBundles) {
            // A further delayed release does not shorten the wait; it sets it back to the full 10.
            it->second.m_Times = kUnloadDelay;
        } else {
            if (!Engine::IsNull(it->second.m_AssetBundle)) it->second.m_AssetBundle->Unload(true);
            s.unloaded.erase(it);
        }
        return;
    }
    UnloadAssetBundleInternal(assetBundleName, isUnLoadedAssetBundles);
    auto deps = s.dependencies.find(assetBundleName);
    if (deps == s.dependencies.end()) return;
    const std::vector<std::string> dependencies = deps->second;  // the releases may touch the map
    // Each load of the bundle also took a reference on its dependencies, so each release gives one
    // back even if the bundle itself stays loaded. Dependencies go through the delay whatever was
    // asked for the bundle.
    for (const auto& dependency : dependencies) UnloadAssetBundleInternal(dependency, true);
}

void AssetBundleManager::UnloadAssetBundleInternal(const std::string& assetBundleName, bool isUnLoadedAssetBundles) {
    ManagerState& s = S();
    std::string error;
    LoadedAssetBundle* bundle = GetLoadedAssetBundle(assetBundleName, error);
    if (!bundle) return;
    // Only the release that brings the count to exactly zero goes on to close or park the bundle.
    if (--bundle->m_ReferencedCount != 0) return;
    // Keeps the bundle reachable on its own, apart from the loaded entry that is erased at the
    // end.
    Engine::Ref<Engine::AssetBundle> assetBundle = bundle->m_AssetBundle;
    if (auto it = s.unloaded.find(assetBundleName); it != s.unloaded.end()) {
        // An entry is already waiting under this name; it is kept and its timer restarted, not
        // replaced.
        it->second.m_Times = kUnloadDelay;
        if (!isUnLoadedAssetBundles && !Engine::IsNull(assetBundle)) assetBundle->Unload(true);
    } else if (isUnLoadedAssetBundles) {
        // The bundle stays open here, so a load within the delay can revive it without reading the
        // file again.
        s.unloaded.emplace(assetBundleName, UnLoadedAssetBundle(assetBundle, kUnloadDelay));
    } else if (!Engine::IsNull(assetBundle)) {
        assetBundle->Unload(true);
    }
    s.loaded.erase(assetBundleName);
}

// --- operations ---

Engine::Ref<AssetBundleLoadAssetOperation> AssetBundleManager::LoadAsset(const std::string& assetBundleName,
                                                                         const std::string& assetName,
                                                                         const Engine::TypeInfo* type, bool async) {
    // The load comes before the operation is queued: an operation whose bundle is neither loaded
    // nor downloading fails on its first update. The reference taken here is not released by the
    // operation; that is left to UnloadAssetBundle().
    LoadAssetBundle(assetBundleName, false);
    auto op = std::make_shared<AssetBundleLoadAssetOperationFull>(assetBundleName, assetName, type, async);
    S().inProgress.push_back(op);
    return op;
}

Engine::Ref<AssetBundleLoadAssetOperation> AssetBundleManager::LoadAllAssets(const std::string& assetBundleName,
                                                                             const Engine::TypeInfo* type, bool async) {
    LoadAssetBundle(assetBundleName, false);
    auto op = std::make_shared<AssetBundleLoadAllAssetsOperationFull>(assetBundleName, type, async);
    S().inProgress.push_back(op);
    return op;
}

Engine::Ref<AssetBundleLoadOperation> AssetBundleManager::LoadLevelAsync(const std::string& assetBundleName,
                                                                         const std::string& levelName,
                                                                         bool isAdditive) {
    Log(LogType::Error, "Loading " + levelName + " from " + assetBundleName + " bundle");
    LoadAssetBundle(assetBundleName, false);
    // The last argument is false so that the operation counts as done as soon as its update has
    // made the switch.
    auto op = std::make_shared<AssetBundleLoadLevelOperation>(assetBundleName, levelName, isAdditive, false);
    S().inProgress.push_back(op);
    return op;
}

Engine::Ref<AssetBundleLoadOperation> AssetBundleManager::LoadLevelSync(const std::string& assetBundleName,
                                                                        const std::string& levelName,
                                                                        bool /*isAdditive*/) {
    Log(LogType::Info, "Loading " + levelName + " from " + assetBundleName + " bundle");
    LoadAssetBundle(assetBundleName, false);
    return nullptr;
}

// --- the frame ---

void AssetBundleManager::Update() {
    // A replaced component may still receive updates; without this check the timers would run down
    // twice per frame.
    if (S().driver != this) return;
    ManagerState& s = S();

    std::vector<std::string> finished;
    for (auto& [name, www] : s.downloading) {
        const bool done = www.m_WWW && www.m_WWW->isDone();
        Engine::Debug::LogWarning(std::string(done ? "True" : "False") + "downloading > " + name);
        if (!done) continue;
        // The request is finished but may still have no bundle, which is how an unusable or
        // unplaced file shows up.
        Engine::Ref<Engine::AssetBundle> bundle = www.m_WWW->assetBundle();
        if (Engine::IsNull(bundle)) {
            std::string message = fmt::format("{0} is not a valid asset bundle.", name);
            if (s.errors.count(name)) Engine::Debug::LogWarning("Valid asset bundle > " + name);
            s.errors.insert_or_assign(name, std::move(message));
        } else {
            Engine::Debug::Log("Downloading " + name + " is done at frame " + std::to_string(Engine::Time::frameCount()));
            // The count moves over with the bundle, so loads requested while it was downloading
            // keep their references.
            s.loaded.insert_or_assign(name, LoadedAssetBundle(std::move(bundle), www.m_ReferencedCount));
        }
        finished.push_back(name);
    }
    // Done after the loop, which iterates over this map, and before the operations run, so that
    // they no longer see finished dependencies as downloading and can proceed in the same frame.
    for (const auto& name : finished) s.downloading.erase(name);

    // Iterates by index because an update may queue further operations, and growing the vector
    // would invalidate iterators.
    for (std::size_t i = 0; i < s.inProgress.size();) {
        // A copy of the reference keeps the operation alive even if its own update removes it from
        // the list.
        Engine::Ref<AssetBundleLoadOperation> op = s.inProgress[i];
        bool keep = op->Update();
        if (S().driver != this) return;  // the manager was started again from inside an update
        if (keep) {
            ++i;
        } else if (i < s.inProgress.size() && s.inProgress[i] == op) {
            s.inProgress.erase(s.inProgress.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    const float delta = Engine::Time::deltaTime();
    std::vector<std::string> expired;
    for (auto& [name, waiting] : s.unloaded) {
        // With a frame time of 0.5 the delay of 10 reaches 0 on the twentieth update, and the
        // bundle is closed then.
        waiting.m_Times -= delta;
        if (waiting.m_Times < 0.001f) {
            // Unlike the immediate release, which passes true, an expired wait leaves objects
            // already taken from the bundle alive.
            if (!Engine::IsNull(waiting.m_AssetBundle)) waiting.m_AssetBundle->Unload(false);
            expired.push_back(name);
        }
    }
    for (const auto& name : expired) s.unloaded.erase(name);
}

// --- state ---

const std::map<std::string, Engine::Ref<Engine::AssetBundleManifest>>& AssetBundleManager::assetBundleManifests() {
    return S().manifests;
}
// These accessors return the live containers, not copies. Loads, releases and Update() change
// them, so a caller must not make such calls while iterating over one.
const std::map<std::string, LoadedAssetBundle>& AssetBundleManager::loadedAssetBundles() { return S().loaded; }
const std::map<std::string, LoadedWWW>& AssetBundleManager::downloadingWWWs() { return S().downloading; }
const std::map<std::string, std::string>& AssetBundleManager::downloadingErrors() { return S().errors; }
const std::vector<Engine::Ref<AssetBundleLoadOperation>>& AssetBundleManager::inProgressOperations() {
    return S().inProgress;
}
const std::map<std::string, std::vector<std::string>>& AssetBundleManager::dependencies() {
    return S().dependencies;
}
const std::map<std::string, UnLoadedAssetBundle>& AssetBundleManager::unLoadedAssetBundles() { return S().unloaded; }

CORVANE_DEFINE_TYPE(AssetBundleManager, "AssetBundleManager")

} // namespace AssetBundles
