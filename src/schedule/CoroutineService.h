#pragma once
// Runs routines for code that owns no scene object (and for the scripts) on one persistent
// component, and wraps the common waits into one call that runs a callback when the wait ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"

namespace Engine {
class Texture2D;
class WebRequest;
}

namespace AssetBundles {
class AssetBundleLoadLevelOperation;
}

namespace Corvane::Service {

class CoroutineService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(CoroutineService, Engine::Behaviour)
public:
    using Callback = Engine::Action;
    using Predicate = Engine::Delegate<bool()>;
    using Handle = Engine::Ref<Engine::Coroutine>;

    std::string servicename() const override { return "CoroutineService"; }

    // Creates the persistent object "CoroutineService" and makes its component the instance.
    static void Init();
    // The instance; without one, a hidden persistent "CoroutineExecutor" is made first.
    static CoroutineService* instance();

    static Handle Execute(Engine::Routine routine);
    static Handle WaitForCoroutine(Engine::Routine routine, Callback callback);
    static Handle WaitForSeconds(float delay, Callback callback);
    static Handle WaitForSecondsRealtime(float delay, Callback callback);
    static Handle WaitForEndOfFrame(Callback callback);
    static Handle WaitForNextFrame(Callback callback);
    static Handle WaitForFrames(std::int32_t frames, Callback callback);
    // Creates an asynchronous level operation of the bundle manager (creating it loads nothing),
    // waits as the plain form and hands the operation to callback, which then drives it. Before
    // the bundle manager is initialised there is none to make it: the callback gets null.
    using LevelOperationCallback =
        Engine::Delegate<void(std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation>)>;
    static Handle WaitForFrames(std::int32_t frames, const std::string& assetbundleName,
                                const std::string& levelName, bool isAdditive, LevelOperationCallback callback);
    // Makes the operation of the form above. The bundle manager supplies it when it is
    // initialised, so that the routine runner knows nothing of bundles.
    using LevelOperationFactory = std::function<std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation>(
        const std::string& assetbundleName, const std::string& levelName, bool isAdditive)>;
    static void set_levelOperationFactory(LevelOperationFactory factory);
    static Handle WaitForFixedUpdate(Callback callback);
    // GETs the URL, waits until the request is done and calls back with it, also when it failed
    // (the callee reads its result, status, error and data). The request is disposed as soon as
    // the callback returns.
    using RequestCallback = Engine::Delegate<void(const Engine::Ref<Engine::WebRequest>&)>;
    static Handle WaitForWWW(const std::string& url, RequestCallback callback);
    // As WaitForWWW, with the body decoded into a texture; the texture is null when the body is
    // not an image.
    using ImageCallback =
        Engine::Delegate<void(const Engine::Ref<Engine::WebRequest>&, const Engine::Ref<Engine::Texture2D>&)>;
    static Handle WaitForWWWImage(const std::string& url, ImageCallback callback);
    static Handle WaitWhile(Predicate predicate, Callback callback);
    static Handle WaitUntil(Predicate predicate, Callback callback);
    static void StopCoroutin(const Handle& handle);
    static void StopAllCoroutins();

    template <class R>
    static void Describe(R& r);

private:
    static Engine::Ref<CoroutineService> Make(const char* objectName, bool hidden);
};

} // namespace Corvane::Service
