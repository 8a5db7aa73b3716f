/*
 * Decides which content version the game runs and turns bundle names into files, then offers
 * loading of assets, scenes and whole bundles as calls that report through callbacks. Init builds
 * the service, the object pool and the bundle manager, settles the version against the installed
 * record, and reads the package's own bundle list. The manager then asks back through the resolver
 * for paths and hashes, which depend on the current version and on the registered main manifest.
 * Loads run as coroutines on the service, so Init must come first. The asset and scene routines
 * give back the bundle reference they took once the callback has run or been scheduled.
 */
#include "assets/AssetService.h"

#include "engine/assets/BundleAssets.h"

#include <array>
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "assets/AssetBundleLoadLevelOperation.h"
#include "assets/AssetBundleManager.h"
#include "assets/BundleInfoSet.h"
#include "assets/ContentContract.h"
#include "assets/OrphanBundleCleaner.h"
#include "assets/UserBundleVerifier.h"
#include "core/Platform.h"
#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"
#include "engine/runtime/Time.h"
#include "engine/scenes/SceneManager.h"
#include "net/FileUtils.h"
#include "pools/GameObjectsPool.h"
#include "schedule/CoroutineService.h"
#include "schedule/ThreadPool.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {

Engine::Ref<AssetService> s_instance;

constexpr const char* kVersionResource = ContentContract::kVersionResource;
constexpr const char* kBundleListResource = ContentContract::kBundleListResource;
constexpr const char* kVersionFile = ContentContract::kVersionFile;
constexpr const char* kMainManifest = ContentContract::kManifestName;

using Version = ContentContract::Version;  // os, channel, main, sub

std::optional<Version> ParseVersion(std::string_view text) { return ContentContract::ParseVersion(text); }

std::string VersionText(const Version& v) { return ContentContract::VersionText(v); }

// A missing resource gives an empty string, which the callers treat as bad content: the version
// does not parse and the bundle list is reported as not found.
std::string ResourceText(const char* name) {
    auto text = Engine::Resources::Load<Engine::TextAsset>(name);
    return text ? std::string(text->text()) : std::string();
}

// One name serves several ends: it is the manifest's file name in the user and package
// directories, the sign that an installed version is really there, and the manifest's content hash
// for the manager.
std::string MarkerName(std::int32_t main, std::int32_t sub) { return ContentContract::MarkerName(main, sub); }

// Empty when no runtime is current, so a service can be constructed without one. Otherwise the
// result ends in a slash, because the callers append a hash or a file name directly.
std::string ComputeUserBundlesDir() {
    if (!Engine::Runtime::TryCurrent()) return {};
    const auto platform = Engine::Application::platform();
    // The desktop editors keep downloads in the user's own folder, as runtimeAssetBundlePath does.
    const bool editor = platform == Engine::RuntimePlatform::WindowsEditor ||
                        platform == Engine::RuntimePlatform::LinuxEditor;
    return Engine::Application::persistentDataPath() + (editor ? "/bundles/" : "/assets/bundles/");
}

// What the check loop shares with the routine that reports its progress. The worker writes
// the missing list before it publishes `finished`; the main thread reads the list only after
// it has seen `finished`.
struct CheckState {
    std::atomic<std::int32_t> currentCount{0};
    std::atomic<bool> finished{false};
    std::vector<std::string> missing;
};

// How the bundle manager finds files: through whichever asset service is current.
AssetBundles::AssetBundleManager::BundleResolver BundleResolver() {
    // The service is looked up on every call instead of being captured, so the resolver stays
    // valid when Init replaces the service, and answers "nothing" while there is none.
    return {.fullPath = [](const std::string& name, bool isManifest) -> std::optional<std::string> {
                AssetService* service = AssetService::instance();
                if (!service) return std::nullopt;
                return service->GetAssetBundleFullHashPath(name, isManifest);
            },
            .contentHash = [](const std::string& name, bool isManifest) -> std::string {
                AssetService* service = AssetService::instance();
                if (!service) return {};
                // The version name stands in for the manifest's hash. Going from sub version 6 to
                // 7 changes this text, so a manifest bundle still in its grace period is closed
                // instead of being revived with the old content.
                return isManifest ? MarkerName(service->MainVersion(), service->SubVersion())
                                  : service->GetHashCode(name);
            }};
}

// The manager gives no operation when a manifest is already registered under the name. The
// callback then runs without waiting, so callers must not count on a frame passing first.
Engine::Routine LoadManifestRoutine(std::string name, Engine::Action compfunc) {
    auto op = AssetBundles::AssetBundleManager::LoadManifest(name);
    if (op) co_yield op;
    if (compfunc) compfunc();
}

// Polls the shared state once a frame on the main thread. There is no progress call after
// `finished` is seen, so the last count reported can be below the total; with a check that ended
// before the first poll, progress is not called at all.
Engine::Routine VerifyRoutine(std::shared_ptr<CheckState> state, AssetService::ProgressCallBack progress,
                              AssetService::NamesCallBack end) {
    // The acquire load pairs with the worker's release store, which makes the complete missing
    // list visible here. The counter can be relaxed because nothing else is read on the strength
    // of it.
    while (!state->finished.load(std::memory_order_acquire)) {
        if (progress) progress(state->currentCount.load(std::memory_order_relaxed));
        co_yield nullptr;
    }
    co_yield nullptr;
    if (end) end(state->missing);
}

std::string Seconds(float s) { return fmt::format("{}", s); }

// Takes one bundle reference through LoadAsset and gives it back on every way out after the wait:
// success, failure, or a callback that throws. Exactly one of compfunc and failed is called, if it
// was supplied.
Engine::Routine LoadAssetRoutine(std::string bundle, std::string asset, const Engine::TypeInfo* type,
                                 AssetService::AssetCallBack compfunc, Engine::Action failed, bool async) {
    auto op = AssetBundles::AssetBundleManager::LoadAsset(bundle, asset, type, async);
    co_yield op;
    Engine::Ref<Engine::Object> obj = op ? op->GetAsset() : nullptr;
    if (!Engine::IsNull(obj)) {
        // The pool is filled before the callback, so a callback that asks for the same asset again
        // can be served from the pool.
        if (GameObjectsPool* pool = GameObjectsPool::Instance()) pool->AddToPool(bundle, asset, obj);
        if (compfunc) {
            try {
                compfunc(obj);
            } catch (...) {
                // The throw skips the release at the end of the routine, so the reference is given
                // back here first. Without this the count would never drop and the bundle would
                // stay open.
                AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
                throw;
            }
        }
    } else {
        Engine::Debug::LogError("assetbundle load failed:bundle[" + bundle + "]  asset[" + asset + "]");
        if (failed) {
            try {
                failed();
            } catch (...) {
                AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
                throw;
            }
        }
    }
    AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
    co_yield nullptr;
}

// Works like LoadAssetRoutine but does not touch the pool, so each call goes through the bundle
// manager. A failure is only logged and compfunc is not called.
Engine::Routine LoadAllAssetsRoutine(std::string bundle, const Engine::TypeInfo* type,
                                     AssetService::AssetsCallBack compfunc, bool async) {
    auto op = AssetBundles::AssetBundleManager::LoadAllAssets(bundle, type, async);
    co_yield op;
    std::optional<std::vector<Engine::Ref<Engine::Object>>> all;
    if (op) all = op->GetAllAssets();
    // Tests whether there is a result, not whether it holds anything: an empty list still goes to
    // the callback.
    if (all) {
        if (compfunc) {
            try {
                compfunc(std::move(*all));
            } catch (...) {
                AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
                throw;
            }
        }
    } else {
        Engine::Debug::LogError("assetbundle load failed:bundle[" + bundle + "]");
    }
    AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
    co_yield nullptr;
}

// What both scene routes do once the switch is done (or the bundle failed): call back one
// frame later, release the scene bundle with the delay.
void FinishLevel(const std::string& bundle, const Engine::Action& compfunc) {
    CoroutineService::WaitForFrames(1, compfunc);
    AssetBundles::AssetBundleManager::UnloadAssetBundle(bundle, true);
}

Engine::Routine LoadLevelAsyncRoute(std::string bundle, std::string levelName, bool isAddtive,
                                    Engine::Action compfunc) {
    // Kept for the closing log line, which reports the time elapsed since this point, while the
    // opening line prints the clock itself.
    const float start = Engine::Time::realtimeSinceStartup();
    Engine::Debug::Log("异步加载场景开始： " + levelName + " in " + Seconds(start) + " seconds");
    auto op = AssetBundles::AssetBundleManager::LoadLevelAsync(bundle, levelName, isAddtive);
    Engine::Debug::Log("异步加载场景： " + (op ? op->ToString() : std::string("null")) + " seconds");
    if (!op) co_return;
    // Suspends until the manager's operation is done. The scene bundle must stay referenced over
    // this wait, so FinishLevel comes after it.
    co_yield op;
    FinishLevel(bundle, compfunc);
    Engine::Debug::Log("异步加载场景完毕： " + levelName + " in " +
                       Seconds(Engine::Time::realtimeSinceStartup() - start) + " seconds");
}

// The bundle manager's synchronous level load takes the bundle reference but hands out no
// operation; the route then drives a level operation of its own, which switches the scene at
// once as soon as the bundle is there (inside this call when it is open already).
Engine::Routine LoadLevelSyncRoute(std::string bundle, std::string levelName, bool isAddtive,
                                   Engine::Action compfunc) {
    const float start = Engine::Time::realtimeSinceStartup();
    Engine::Debug::Log("同步加载场景开始： " + levelName + " in " + Seconds(start) + " seconds");
    Engine::Ref<AssetBundles::AssetBundleLoadOperation> op =
        AssetBundles::AssetBundleManager::LoadLevelSync(bundle, levelName, isAddtive);
    if (op) {
        co_yield op;
    } else {
        // This operation is not among those the manager advances, so it has to be updated here.
        // Update returns true while there is more to do, and the loop then gives up the frame;
        // when the first Update returns false no frame is lost.
        auto own = std::make_shared<AssetBundles::AssetBundleLoadLevelOperation>(bundle, levelName, isAddtive, false);
        while (own->Update()) co_yield nullptr;
    }
    FinishLevel(bundle, compfunc);
    Engine::Debug::Log("同步加载场景完毕： " + levelName + " in " +
                       Seconds(Engine::Time::realtimeSinceStartup() - start) + " seconds");
}

// Wraps the chosen route to log the total time. The callback is moved into one route only, and
// that route schedules it through FinishLevel.
Engine::Routine LoadLevelRoutine(std::string bundle, std::string levelName, bool isAsync, bool isAddtive,
                                 Engine::Action compfunc) {
    const float start = Engine::Time::realtimeSinceStartup();
    Engine::Debug::Log("+++++++++++++++++开始加载场景： " + levelName + " in " + Seconds(start) +
                       " seconds+++++++++++++++++++++");
    // Named before it is yielded: temporaries with destructors in a co_yield expression are not
    // safe with every compiler.
    Engine::Routine route = isAsync ? LoadLevelAsyncRoute(bundle, levelName, isAddtive, std::move(compfunc))
                                    : LoadLevelSyncRoute(bundle, levelName, isAddtive, std::move(compfunc));
    co_yield std::move(route);
    Engine::Debug::Log("+++++++++++++++++加载场景完成： " + levelName + " in " +
                       Seconds(Engine::Time::realtimeSinceStartup() - start) + " seconds+++++++++++++++++++");
}

// Loads a scene by name directly through the scene manager. No bundle reference is taken, so none
// is released afterwards, unlike in the LoadLevel routes.
Engine::Routine LoadSceneInternalRoutine(std::string sceneName, bool async, bool additive, Engine::Action callback) {
    const auto mode = additive ? Engine::LoadSceneMode::Additive : Engine::LoadSceneMode::Single;
    Engine::SceneManager& scenes = Engine::Runtime::Current().scenes();
    if (async) {
        auto op = scenes.LoadSceneAsync(sceneName, mode);
        // Waits only when there is something to wait for. A null or already finished operation
        // falls through, and the callback runs in the same step.
        if (op && !op->isDone()) co_yield op;
    } else {
        scenes.LoadScene(sceneName, mode);
    }
    if (callback) callback();
}

// Follows the same pattern as LoadSceneInternalRoutine: the callback also comes when the scene
// manager gave no operation, so it does not prove that a scene was unloaded.
Engine::Routine UnloadSceneRoutine(std::string sceneName, Engine::Action callback) {
    auto op = Engine::Runtime::Current().scenes().UnloadSceneAsync(sceneName);
    if (op && !op->isDone()) co_yield op;
    if (callback) callback();
}

// Memory is released as soon as the last reference goes, so there is no collection to run
// after the host's sweep of unreferenced assets.
Engine::Routine ClearRoutine(Engine::Action complete) {
    Engine::Ref<Engine::AsyncOperation> unload = Engine::UnloadUnusedAssets();
    co_yield unload;
    // A named local for the reason given in LoadLevelRoutine: a temporary with a destructor should
    // not live inside the co_yield expression. The callback comes at least a tenth of a second
    // after the sweep has ended.
    Engine::WaitForSeconds wait(0.1f);
    co_yield wait;
    if (complete) complete();
}

// Opens the file directly, past the bundle manager, which therefore neither counts nor closes this
// bundle. The callback gets null when there was no request.
Engine::Routine LoadBundleRoutine(std::string path, AssetService::BundleCallBack callBack) {
    auto request = Engine::AssetBundle::LoadFromFileAsync(path);
    co_yield request;
    if (callBack) callBack(request ? request->assetBundle() : nullptr);
}

} // namespace

// The directory is read from the verifier, so m_userBundles has to be declared before
// m_userBundlesDir in the class: members are initialised in declaration order, whatever the order
// written here.
AssetService::AssetService()
    : m_userBundles(std::make_shared<UserBundleVerifier>(ComputeUserBundlesDir())),
      m_userBundlesDir(m_userBundles->dir()) {}
AssetService::~AssetService() = default;

// Sets the instance as soon as the component wakes; Init then stores the same component from
// AddComponent.
void AssetService::Awake() { s_instance = SelfRef<AssetService>(); }

void AssetService::OnDestroy() {
    // Clears the global only when it still points here, so destroying an older service cannot
    // remove a newer one.
    if (s_instance.get() == this) s_instance.reset();
}

// The reference may still hold a component that the engine has already destroyed, so the test is
// IsNull and not a plain pointer check.
AssetService* AssetService::instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

// Gate for the calls that need a coroutine host. Before Init it throws instead of returning null,
// so its callers need no check of their own.
AssetService& AssetService::Require() {
    AssetService* service = instance();
    if (!service) throw Engine::InvalidOperationException("AssetService.Init has not been called");
    return *service;
}

// Can be called again: the old service object is destroyed at once, before the new one is made.
// The callback runs inside this call, and only if the package's bundle list could be read.
void AssetService::Init(Engine::Action callBack) {
    if (AssetService* old = instance(); old && old->gameObject())
        Engine::Object::DestroyImmediate(old->gameObject()->SelfRef<Engine::GameObject>());

    auto go = Engine::GameObject::Create("AssetService");
    s_instance = go->AddComponent<AssetService>();
    Engine::Object::DontDestroyOnLoad(go);

    auto pool = Engine::GameObject::Create("BundleObjectPool");
    pool->AddComponent<GameObjectsPool>();
    Engine::Object::DontDestroyOnLoad(pool);

    // The resolver is set before the manager starts, and Initialize keeps it. The version is
    // settled next, because the manifest path the resolver gives is built from it.
    AssetBundles::AssetBundleManager::set_bundleResolver(BundleResolver());
    AssetBundles::AssetBundleManager::Initialize();
    s_instance->LoadVersion();
    s_instance->LoadBundleInformation(callBack);
}

std::optional<std::array<std::int32_t, 4>> AssetService::ParseVersionText(std::string_view text) {
    return ParseVersion(text);
}

// Settles the version in two stages: ReconcileVersion picks the package's or the installed one,
// then the trial record may reject an installed one. In that case the older version is written to
// the record file and the reconciliation runs once more.
void AssetService::LoadVersion() {
    const Reconciled taken = ReconcileVersion();
    const std::string dir = Platform::runtimeAssetBundlePath();
    m_trial.Load(dir);
    if (!taken.installed) {
        m_trial.PackageVersionTaken();
        return;
    }
    const std::string version = VersionText({m_OsEnum, m_ChanelEnum, m_MainVersion, m_SubVersion});
    // Taken from the returned record because the members now hold the installed version and no
    // longer the package's.
    const std::string packageVersion = VersionText(ParseVersion(taken.packageRecord).value_or(Version{}));
    auto back = m_trial.InstalledVersionTaken(version, packageVersion);
    if (!back) return;
    // The file must be written before the second pass, which reads it back and applies the same
    // checks. If the marker of the version gone back to is absent, the members end up at the
    // package's version.
    FileUtils::WriteText(back->to, dir + kVersionFile);
    ReconcileVersion();
    Engine::Debug::LogWarning(fmt::format("Content {0} {1}; going back to content {2}", version, back->why,
                                          VersionText({m_OsEnum, m_ChanelEnum, m_MainVersion, m_SubVersion})));
}

// Leaves the version to run in the four members and tells whether it came from the installed
// record. Every early return means the package's version is in force, with packageRecord holding
// its text for the caller.
AssetService::Reconciled AssetService::ReconcileVersion() {
    const std::string packageText = ResourceText(kVersionResource);
    std::optional<Version> package = ParseVersion(packageText);
    // A damaged package version is a content error: say so and run with version 0.0.0.0.
    if (!package) {
        Engine::Debug::LogError(std::string("The package resource \"") + kVersionResource +
                                "\" is not a version text (os.channel.main.sub): \"" + packageText + "\"");
        package = Version{0, 0, 0, 0};
    }
    // The package's version is stored first, so the early returns below need not set anything;
    // only the last step overwrites it.
    m_OsEnum = (*package)[0];
    m_ChanelEnum = (*package)[1];
    m_MainVersion = (*package)[2];
    m_SubVersion = (*package)[3];
    // The record written for the package: its text, unless that cannot be read back.
    const std::string packageRecord = ParseVersion(packageText) ? packageText : VersionText(*package);

    const std::string dir = Platform::runtimeAssetBundlePath();
    const std::string versionFile = dir + kVersionFile;
    FileUtils::MakeSureDirExist(dir);
    // First start: the record is created with the package's version. On later starts that record
    // is found, but without a matching marker file in the directory the package's version still
    // applies.
    if (!FileUtils::ExistsFile(versionFile)) {
        FileUtils::WriteText(packageRecord, versionFile);
        return {false, packageRecord};
    }
    const std::string installedText = FileUtils::ReadBytesFromFile(versionFile).value_or(std::string());
    // An unreadable file counts as empty. Both leave the package's version in force and the file
    // and directory as they are.
    if (installedText.empty()) return {false, packageRecord};
    std::optional<Version> installed = ParseVersion(installedText);
    if (!installed) {
        // A damaged record tells nothing about what the directory holds: start it afresh, as
        // for a package of another channel.
        Engine::Debug::LogWarning(std::string("The installed ") + kVersionFile + " is not a version text: \"" +
                                  installedText + "\"; the user bundle directory is reset");
        // The reset comes before the write, since it would otherwise take the new record away with
        // the old files.
        FileUtils::ResetDirectory(dir);
        FileUtils::WriteText(packageRecord, versionFile);
        return {false, packageRecord};
    }
    const auto [os, channel, main, sub] = *installed;
    Engine::Debug::Log(fmt::format("测试覆盖安装 {0} == >{1} {2} ==> {3}", m_MainVersion, main, channel, m_ChanelEnum));
    if (m_MainVersion > main || channel != m_ChanelEnum) {
        FileUtils::ResetDirectory(dir);
        FileUtils::WriteText(packageRecord, versionFile);
        return {false, packageRecord};
    }
    // A record alone is not enough: the version's manifest file must be in the directory too.
    // Otherwise the package's version runs, and nothing is deleted.
    if (!FileUtils::ExistsFile(dir + MarkerName(main, sub))) return {false, packageRecord};
    m_OsEnum = os;
    m_ChanelEnum = channel;
    m_MainVersion = main;
    m_SubVersion = sub;
    return {true, packageRecord};
}

// The text is parsed and written out again so that it has the same form as the versions
// LoadVersion hands to the trial record. False without a service or for text that is not a
// version.
bool AssetService::IsVersionRejected(const std::string& versionText) {
    const AssetService* service = instance();
    const std::optional<Version> v = ParseVersion(versionText);
    return service && v && service->m_trial.IsRejected(VersionText(*v));
}

// Tells the trial record that the running version got as far as its main part. Only when the
// record answers with a previous version are unused bundle files cleaned up.
void AssetService::NoteMainStarted() {
    AssetService* service = instance();
    if (!service) return;
    // Bookkeeping must not cost the game its start: a failure is logged and the game goes on.
    Engine::Guarded([service] {
        const std::string version = VersionText(
            {service->m_OsEnum, service->m_ChanelEnum, service->m_MainVersion, service->m_SubVersion});
        if (auto previous = service->m_trial.MainStarted(version)) service->RemoveOrphanBundles(*previous);
    });
}

// Queues removal of user bundles that neither the running nor the previous content needs. Keeping
// the previous manifest leaves its files in place for a return to that version.
void AssetService::RemoveOrphanBundles(const std::string& previous) const {
    const std::string version = VersionText({m_OsEnum, m_ChanelEnum, m_MainVersion, m_SubVersion});
    OrphanBundleCleaner::Job job;
    job.dir = Platform::runtimeAssetBundlePath();
    job.manifests.push_back(MarkerName(m_MainVersion, m_SubVersion));
    job.what = "content " + version + " does not use";
    if (auto p = ParseVersion(previous); p && previous != version) {
        job.manifests.push_back(MarkerName((*p)[2], (*p)[3]));
        job.what = "neither content " + version + " nor content " + previous + " uses";
    }
    // The package's own bundles are its content's fallback: a user copy of one is never removed.
    for (const auto& [name, hash] : m_inAppBundle2HashDict) job.alsoKept.insert(hash);
    if (!OrphanBundleCleaner::Queue(std::move(job)))
        Engine::Debug::LogWarning("Bundle files are not cleaned up: no worker thread could take the work");
}

// Fills the map from bundle name to the hash shipped in the package. A missing or malformed list
// is logged and ends the start here: the callback is not called.
void AssetService::LoadBundleInformation(const Engine::Action& callBack) {
    const std::string text = ResourceText(kBundleListResource);
    if (text.empty()) {
        Engine::Debug::LogError("找不到在App里面的BundleHash");
        return;
    }
    BundleInfoSet set;
    try {
        set = BundleInfoSet::FromJson(text);
    } catch (const Engine::FormatException& e) {
        Engine::Debug::LogError(std::string("The package resource \"") + kBundleListResource +
                                "\" is not a bundle list: " + e.what());
        return;
    }
    // emplace does not overwrite, so with a name listed twice the later hash is dropped and a
    // warning logged.
    for (const auto& item : set.BundleInfoList)
        if (!m_inAppBundle2HashDict.emplace(item.BundleName, item.HashCode).second)
            Engine::Debug::LogWarning(std::string(kBundleListResource) + " lists the bundle " + item.BundleName +
                                      " twice; its first entry counts");
    if (callBack) callBack();
}

// Reads the version again after new content was installed and drops the registered manifests.
// Until the main manifest is loaded again GetHashCode gives an empty text, so LoadManifest has to
// come before further bundle loads. The package's list is not read again.
void AssetService::Restart() {
    LoadVersion();
    AssetBundles::AssetBundleManager::ClearAssetBundleManifests();
}

// The hash is the bundle's file name in both directories. It is empty while the main manifest is
// not registered.
std::string AssetService::GetHashCode(const std::string& key) const {
    auto manifest = AssetBundles::AssetBundleManager::GetAssetBundleManifest(kMainManifest);
    if (Engine::IsNull(manifest)) return {};
    return manifest->GetAssetBundleHash(key).ToString();
}

// Looks in the user directory first, then in the package. For a manifest the given name is not
// used: the path follows from the current version, and the package path is returned without
// checking that the file exists. In simulation mode the name itself comes back.
std::optional<std::string> AssetService::GetAssetBundleFullHashPath(const std::string& assetBundleName,
                                                                    bool isLoadingAssetBundleManifest) {
    if (AssetBundles::AssetBundleManager::SimulateAssetBundleInEditor()) return assetBundleName;
    const std::string userDir = Platform::runtimeAssetBundlePath() + "/";
    const std::string packageDir = Platform::streamingAssetsUrl() + ContentContract::kBundlesFolder + "/";
    if (isLoadingAssetBundleManifest) {
        const std::string marker = MarkerName(m_MainVersion, m_SubVersion);
        if (FileUtils::ExistsFile(userDir + marker)) return userDir + marker;
        return packageDir + marker;
    }
    Engine::Debug::LogError("False");
    const std::string hash = GetHashCode(assetBundleName);
    const std::string userPath = userDir + hash;
    Engine::Debug::LogError("代码路径：" + userPath);
    if (FileUtils::ExistsFile(userPath)) return userPath;
    // The package copy counts only if its hash is the one the current manifest asks for. If the
    // package lists a bundle with hash "aa" and the manifest says "bb", the file "aa" is outdated
    // and is not offered.
    if (auto it = m_inAppBundle2HashDict.find(assetBundleName); it != m_inAppBundle2HashDict.end() && it->second == hash)
        return packageDir + hash;
    Engine::Debug::LogError("在用户目录以及StreamingAssets中都找不到bundle  名字为" + assetBundleName);
    return std::nullopt;
}

// Works on its arguments alone because it also runs on a worker thread. The hash comes from the
// caller and not from the registered manifest, so content that is not current yet can be checked;
// user files go through the verifier instead of a plain existence test.
bool AssetService::ExistsInUserDirOrPackage(UserBundleVerifier& userBundles,
                                            const std::map<std::string, std::string>& inApp,
                                            const std::string& bundleName, const std::string& hashCode) {
    Engine::Debug::Log("检查更新。。。。" + userBundles.dir() + hashCode);
    if (userBundles.Check(hashCode)) return true;
    auto it = inApp.find(bundleName);
    return it != inApp.end() && it->second == hashCode;
}

bool AssetService::CheckUserBundleDirOrAppExistBundle(const std::string& bundleName,
                                                      const std::string& hashCode) const {
    const bool present = ExistsInUserDirOrPackage(*m_userBundles, m_inAppBundle2HashDict, bundleName, hashCode);
    // Saves the verifier's state after every single check; VerifyBundles saves once after its
    // whole list.
    m_userBundles->Save();
    return present;
}

void AssetService::LoadManifest(const std::string& manifestbundleName, Engine::Action compfunc) {
    Require().StartCoroutine(LoadManifestRoutine(manifestbundleName, std::move(compfunc)));
}

// Checks a list of bundles against their hashes on a worker and hands the names of the missing
// ones to endCallBack on the main thread. The two lists are matched by position.
void AssetService::VerifyBundles(std::vector<std::string> bundleNames, std::vector<std::string> hashCodes,
                                 ProgressCallBack progressCallBack, NamesCallBack endCallBack) {
    AssetService& service = Require();
    // Shared by the worker and the polling routine, so it lives until both are done with it. The
    // captured verifier pointer likewise keeps the verifier alive if the service goes first.
    auto state = std::make_shared<CheckState>();
    // The loop gets its own copies of the fixed start-up state, so it never touches the service.
    auto check = [state, names = std::move(bundleNames), hashes = std::move(hashCodes),
                  userBundles = service.m_userBundles, inApp = service.m_inAppBundle2HashDict] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Guards against a shorter hash list: with three names and two hashes, the third name
            // is checked with an empty hash instead of reading past the end.
            const std::string hash = i < hashes.size() ? hashes[i] : std::string();
            bool present = false;
            try {
                present = ExistsInUserDirOrPackage(*userBundles, inApp, names[i], hash);
            } catch (const std::exception& e) {
                // A check that throws leaves `present` false, so the bundle is reported as missing
                // and the loop goes on. Leaving the loop here would keep `finished` unset and the
                // routine polling for good.
                Engine::Debug::LogException(e);
            }
            if (!present) state->missing.push_back(names[i]);
            state->currentCount.store(static_cast<std::int32_t>(i + 1), std::memory_order_relaxed);
            Engine::Debug::Log(fmt::format("check {0} == >{1}", i, names[i]));
        }
        userBundles->Save();
        // Must stay the last step: after this store the main thread may read the missing list, so
        // the worker must not write to it any more.
        state->finished.store(true, std::memory_order_release);
    };
    // Without a worker the check runs here, so that the end call still comes.
    if (!Pools::ThreadPool::QueueUserWorkItem(Engine::Action(check))) check();
    // Started after the work is queued or done. If the check ran inline, `finished` is already set
    // and the routine goes straight to the end call.
    service.StartCoroutine(VerifyRoutine(state, std::move(progressCallBack), std::move(endCallBack)));
}

void AssetService::LoadBundleFromFileAsync(const std::string& fullBundleName, BundleCallBack callBack) {
    Require().StartCoroutine(LoadBundleRoutine(fullBundleName, std::move(callBack)));
}

// Passes the name on as given, without the BundleName step of the load calls. The asset and scene
// loads here release their own reference, so callers need not pair those with this call.
void AssetService::UnloadAssetBundle(const std::string& assetBundleName, bool isUnLoadedAssetBundles) {
    AssetBundles::AssetBundleManager::UnloadAssetBundle(assetBundleName, isUnLoadedAssetBundles);
}

// Passes no failure action, so a failed load shows only in the log and compfunc is never called.
// Use LoadAssetReportingFailure to hear about it.
void AssetService::LoadAsset(const std::string& assetbundlename, const std::string& assetname,
                             AssetCallBack compfunc, bool async) {
    LoadAssetOfType(assetbundlename, assetname, nullptr, nullptr, std::move(compfunc), nullptr, async);
}

void AssetService::LoadAssetReportingFailure(const std::string& assetbundlename, const std::string& assetname,
                                             AssetCallBack compfunc, Engine::Action failed, bool async) {
    LoadAssetOfType(assetbundlename, assetname, nullptr, nullptr, std::move(compfunc), std::move(failed), async);
}

// Serves the asset from the pool if it can, else starts LoadAssetRoutine. On a pool hit compfunc
// runs before this call returns, so callers must be ready for both timings. Empty names end in
// `failed` and start no load.
void AssetService::LoadAssetOfType(const std::string& assetbundlename, const std::string& assetname,
                                   const Engine::TypeInfo* type, TypeCheck isOfType, AssetCallBack compfunc,
                                   Engine::Action failed, bool async) {
    if (assetbundlename.empty() || assetname.empty()) {
        if (failed) failed();
        return;
    }
    // Both names are normalised before the pool is asked, and the routine stores under the same
    // two strings. A different form on either side would make the lookup miss.
    std::string bundle = ContentContract::BundleName(assetbundlename);
    std::string asset = Engine::Ascii::ToLower(assetname);
    if (GameObjectsPool* pool = GameObjectsPool::Instance()) {
        // An entry whose object was destroyed by its owner, or that is of another type, is
        // loaded again (the new object then takes its place in the pool).
        Engine::Ref<Engine::Object> pooled = pool->GetObjFromPool(bundle, asset);
        if (!Engine::IsNull(pooled) && (!isOfType || isOfType(*pooled))) {
            if (compfunc) compfunc(pooled);
            return;
        }
    }
    // The service is required only from here on: an empty name or a pool hit returns without it,
    // while a real load before Init throws.
    Require().StartCoroutine(
        LoadAssetRoutine(std::move(bundle), std::move(asset), type, std::move(compfunc), std::move(failed), async));
}

void AssetService::LoadAllAssets(const std::string& assetbundlename, AssetsCallBack compfunc, bool async) {
    LoadAllAssetsOfType(assetbundlename, nullptr, std::move(compfunc), async);
}

void AssetService::LoadAllAssetsOfType(const std::string& assetbundlename, const Engine::TypeInfo* type,
                                       AssetsCallBack compfunc, bool async) {
    Require().StartCoroutine(
        LoadAllAssetsRoutine(ContentContract::BundleName(assetbundlename), type, std::move(compfunc), async));
}

// Returns silently on an empty name, without calling compfunc. Otherwise the scene comes from a
// bundle, unlike with LoadSceneInternal.
void AssetService::LoadScene(const std::string& sceneAssetBundle, const std::string& levelName, bool isAsync,
                             bool isAddtive, Engine::Action compfunc) {
    if (sceneAssetBundle.empty() || levelName.empty()) return;
    Require().StartCoroutine(
        LoadLevelRoutine(ContentContract::BundleName(sceneAssetBundle), levelName, isAsync, isAddtive,
                         std::move(compfunc)));
}

void AssetService::LoadSceneInternal(const std::string& sceneName, bool async, bool additive,
                                     Engine::Action callback) {
    Require().StartCoroutine(LoadSceneInternalRoutine(sceneName, async, additive, std::move(callback)));
}

// The integer is accepted for callers that pass it but has no effect; the shorter overload
// supplies 0.
void AssetService::UnloadScene(const std::string& sceneName, std::int32_t /*op*/, Engine::Action callback) {
    Require().StartCoroutine(UnloadSceneRoutine(sceneName, std::move(callback)));
}

void AssetService::UnloadScene(const std::string& sceneName, Engine::Action callback) {
    UnloadScene(sceneName, 0, std::move(callback));
}

// The pool is emptied before the sweep starts, so that the sweep sees what the pool has let go.
// ClearUnusedAssets on its own leaves the pool as it is.
void AssetService::ClearAllAssets(Engine::Action complete) {
    if (GameObjectsPool* pool = GameObjectsPool::Instance()) pool->ClearObjectsPool();
    ClearUnusedAssets(std::move(complete));
}

void AssetService::ClearUnusedAssets(Engine::Action complete) {
    Require().StartCoroutine(ClearRoutine(std::move(complete)));
}

// Lists what scripts can reach. Default arguments are not part of a function pointer's type, so
// the shorter forms of LoadAsset and LoadAllAssets need wrappers of their own, and the casts pick
// one UnloadScene overload each. A changed signature must be followed up here.
template <class R>
void AssetService::Describe(R& r) {
    r.method("Init", &AssetService::Init);
    r.property("instance", &AssetService::instance);
    r.property("servicename", &AssetService::servicename);
    r.property("OsEnum", &AssetService::OsEnum, &AssetService::set_OsEnum);
    r.property("ChanelEnum", &AssetService::ChanelEnum, &AssetService::set_ChanelEnum);
    r.property("MainVersion", &AssetService::MainVersion, &AssetService::set_MainVersion);
    r.property("SubVersion", &AssetService::SubVersion, &AssetService::set_SubVersion);
    r.method("Restart", &AssetService::Restart);
    r.method("GetAssetBundleFullHashPath", &AssetService::GetAssetBundleFullHashPath);
    r.method("CheckUserBundleDirOrAppExistBundle", &AssetService::CheckUserBundleDirOrAppExistBundle);
    r.method("LoadManifest", &AssetService::LoadManifest);
    r.method("VerifyBundles", &AssetService::VerifyBundles);
    r.method("LoadBundleFromFileAsync", &AssetService::LoadBundleFromFileAsync);
    r.method("UnloadAssetBundle", &AssetService::UnloadAssetBundle);
    r.method("LoadAsset", &AssetService::LoadAsset);
    r.method("LoadAsset", +[](const std::string& bundle, const std::string& asset, AssetCallBack compfunc) {
        LoadAsset(bundle, asset, std::move(compfunc));
    });
    r.method("LoadAllAssets", &AssetService::LoadAllAssets);
    r.method("LoadAllAssets", +[](const std::string& bundle, AssetsCallBack compfunc) {
        LoadAllAssets(bundle, std::move(compfunc));
    });
    r.method("LoadScene", &AssetService::LoadScene);
    r.method("LoadSceneInternal", &AssetService::LoadSceneInternal);
    r.method("UnloadScene",
             static_cast<void (*)(const std::string&, std::int32_t, Engine::Action)>(&AssetService::UnloadScene));
    r.method("UnloadScene", static_cast<void (*)(const std::string&, Engine::Action)>(&AssetService::UnloadScene));
    r.method("ClearAllAssets", &AssetService::ClearAllAssets);
    r.method("ClearUnusedAssets", &AssetService::ClearUnusedAssets);
    r.method("IsVersionRejected", &AssetService::IsVersionRejected);
}
CORVANE_DEFINE_TYPE(AssetService, "AssetService")
CORVANE_LUA_EXPORT(AssetService)

} // namespace Corvane::Service
