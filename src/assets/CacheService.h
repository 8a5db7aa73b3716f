#pragma once
// Warms the asset cache: loads lists of assets one after another through the asset service
// (which keeps them in the keyed object pool), or runs a sequence of cache steps, and calls
// back when all are done. Plain object, created on first use; every sequence is a routine of
// the routine runner.
#include <memory>
#include <string>
#include <vector>

#include "assets/CacheOperate.h"
#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Object.h"

namespace Corvane::Service {

class CacheService : public Engine::Object, public IService {
    CORVANE_OBJECT(CacheService, Engine::Object)
public:
    using Options = Service::Cache::CacheOperate::Options;
    using OperateRef = std::shared_ptr<Service::Cache::CacheOperate>;
    using AssetsCallBack = Engine::Delegate<void(std::vector<Engine::Ref<Engine::Object>>)>;

    std::string servicename() const override { return "CacheService"; }

    // The one service object, made on the first read.
    static CacheService* instance();
    static void Init();

    // Runs the options one after another, then calls callback (at once without options).
    static void Cache(Engine::Action callback, Options options);
    static void Cache(Engine::Action callback, OperateRef operate);
    static void Cache2(Engine::Action callback, Options options);

    // Loads assetList[i] of bundleList[i] for each i in turn, each load at least one frame after
    // the previous one finished, then calls callback. An asset that cannot be loaded (an empty
    // or missing name included) counts as done, so the callback always comes.
    static void CacheAssets(std::vector<std::string> bundleList, std::vector<std::string> assetList,
                            Engine::Action callback);
    // The same for "bundle;asset" paths; callback gets the assets in request order, with null
    // for each one that could not be loaded (a path without ";" included, logged as an error).
    static void CacheAssetsRef(std::vector<std::string> pathList, AssetsCallBack callback);

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane::Service
