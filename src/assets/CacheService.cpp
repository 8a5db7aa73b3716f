/*
 * Runs cache work as coroutines handed to CoroutineService. The public static calls only move
 * their arguments into a routine and return; the routine does the loading one item at a time and
 * invokes the callback last. LoadOne is the shared step of both asset routines, turning the asset
 * service's success and failure callbacks into something a routine can wait on. The static calls
 * keep no state in the singleton.
 */
#include "assets/CacheService.h"

#include <optional>

#include "assets/AssetService.h"
#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "schedule/CoroutineService.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {

Engine::Ref<CacheService> s_instance;

// A null operate skips straight to the callback.
Engine::Routine RunOperate(CacheService::OperateRef operate, Engine::Action callback) {
    if (operate) {
        CoroutineService::Handle running = CoroutineService::Execute(operate->Cache());
        // Yields only while the sequence is still running; if it has already ended, or no handle
        // came back, the callback follows without another wait.
        if (running && !running->IsDone()) co_yield running;
    }
    if (callback) callback();
}

// Loads one asset and waits until it has arrived or failed, then one frame more. Failures hand
// over null.
Engine::Routine LoadOne(std::string bundle, std::string asset, std::shared_ptr<Engine::Ref<Engine::Object>> out) {
    // The flag is shared because both the load's callbacks and this routine hold it, whichever of
    // them lives longer.
    auto done = std::make_shared<bool>(false);
    // On failure only the flag is set, so the caller's slot keeps the null it started with.
    AssetService::LoadAssetReportingFailure(
        bundle, asset,
        [done, out](Engine::Ref<Engine::Object> obj) {
            *out = std::move(obj);
            *done = true;
        },
        [done] { *done = true; }, true);
    // Waits and routines are named before they are yielded: temporaries with destructors in a
    // co_yield expression are not safe with every compiler.
    if (!*done) {
        Engine::WaitUntil arrived([done] { return *done; });
        co_yield std::move(arrived);
    }
    co_yield nullptr;
}

Engine::Routine CacheAssetsRoutine(std::vector<std::string> bundleList, std::vector<std::string> assetList,
                                   Engine::Action callback) {
    for (std::size_t i = 0; i < bundleList.size(); ++i) {
        // bundleList decides how many loads run. With three bundles and one asset name, the second
        // and third load get an empty name; surplus asset names are ignored.
        const std::string asset = i < assetList.size() ? assetList[i] : std::string();
        // The slot is thrown away: this routine reports only that the loads ended, not what they
        // gave.
        Engine::Routine load = LoadOne(bundleList[i], asset, std::make_shared<Engine::Ref<Engine::Object>>());
        co_yield std::move(load);
    }
    if (callback) callback();
}

Engine::Routine CacheAssetsRefRoutine(std::vector<std::string> pathList, CacheService::AssetsCallBack callback) {
    std::vector<Engine::Ref<Engine::Object>> assets;
    assets.reserve(pathList.size());
    for (const std::string& path : pathList) {
        // A fresh slot for each path, so a failed load cannot show the previous path's asset.
        auto out = std::make_shared<Engine::Ref<Engine::Object>>();
        const std::size_t split = path.find(';');
        if (split == std::string::npos) {
            Engine::Debug::LogError("CacheAssetsRef: the path \"" + path + "\" is not bundle;asset");
            co_yield nullptr;
        } else {
            // Text after a second separator is dropped: "ui;Icon;x" has split 2 and end 7, so the
            // asset is the 4 characters "Icon".
            const std::size_t end = path.find(';', split + 1);
            Engine::Routine load =
                LoadOne(path.substr(0, split),
                        path.substr(split + 1, end == std::string::npos ? std::string::npos : end - split - 1), out);
            co_yield std::move(load);
        }
        // Runs for malformed paths too, which keeps assets[i] matched to pathList[i].
        assets.push_back(*out);
    }
    if (callback) callback(std::move(assets));
}

} // namespace

CacheService* CacheService::instance() {
    if (!s_instance) s_instance = Engine::New<CacheService>();
    return s_instance.get();
}

void CacheService::Init() {}

void CacheService::Cache(Engine::Action callback, Options options) {
    // Wrapping the options lets both overloads share RunOperate. Absent options still make an
    // operate, whose routine ends at once.
    Cache(std::move(callback), std::make_shared<Service::Cache::CacheOperate>(std::move(options)));
}

void CacheService::Cache(Engine::Action callback, OperateRef operate) {
    CoroutineService::Execute(RunOperate(std::move(operate), std::move(callback)));
}

void CacheService::Cache2(Engine::Action callback, Options options) {
    Cache(std::move(callback), std::move(options));
}

void CacheService::CacheAssets(std::vector<std::string> bundleList, std::vector<std::string> assetList,
                               Engine::Action callback) {
    // The lists are moved into the routine's by-value parameters, which live in its frame after
    // this call has returned.
    CoroutineService::Execute(CacheAssetsRoutine(std::move(bundleList), std::move(assetList), std::move(callback)));
}

void CacheService::CacheAssetsRef(std::vector<std::string> pathList, AssetsCallBack callback) {
    CoroutineService::Execute(CacheAssetsRefRoutine(std::move(pathList), std::move(callback)));
}

template <class R>
void CacheService::Describe(R& r) {
    r.property("instance", &CacheService::instance);
    r.property("servicename", &CacheService::servicename);
    r.method("Init", &CacheService::Init);
    // Cache steps have no by-name form; scripts hand them through as host handles.
    if constexpr (std::is_same_v<R, Engine::Lua::ClassBuilder<CacheService>>) {
        // The casts choose between the two Cache overloads, whose address alone would be
        // ambiguous.
        r.method("Cache", static_cast<void (*)(Engine::Action, Options)>(&CacheService::Cache));
        r.method("Cache", static_cast<void (*)(Engine::Action, OperateRef)>(&CacheService::Cache));
        r.method("Cache2", &CacheService::Cache2);
    }
    r.method("CacheAssets", &CacheService::CacheAssets);
    r.method("CacheAssetsRef", &CacheService::CacheAssetsRef);
}
CORVANE_DEFINE_TYPE(CacheService, "CacheService")
CORVANE_LUA_EXPORT(CacheService)

} // namespace Corvane::Service
