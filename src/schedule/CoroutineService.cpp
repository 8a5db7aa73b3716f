/*
 * Turns each wait into a small coroutine that yields and then calls back, and runs it on one
 * shared component. The static wait functions pick a template routine from the anonymous namespace
 * and pass it to Execute, which starts it on instance() and returns the handle that StopCoroutin
 * takes. Init belongs before the first wait: instance() otherwise makes a hidden component, and
 * routines started there stay on it when Init replaces the reference. Level operations come from a
 * factory set from outside, requests are disposed by their own routine, and Describe offers the
 * same functions to scripts.
 */
#include "schedule/CoroutineService.h"

#include "engine/log/Debug.h"
#include "engine/net/DownloadHandlerTexture.h"
#include "engine/net/WebRequest.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Texture2D.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

namespace {

Engine::Ref<CoroutineService> s_Instance;

// What scripts hold of a level operation.
struct LevelOperationHandle {
    std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation> operation;
};

// A function-local static is built on first use, so a factory can be set during the static
// initialisation of another file without depending on the order of files.
CoroutineService::LevelOperationFactory& LevelOperations() {
    static CoroutineService::LevelOperationFactory factory;
    return factory;
}

// Each wait is one routine: yield the wait, then call back. Parameters are copied into the
// routine's frame, so nothing refers back to the caller.
template <class Wait>
Engine::Routine WaitThenCall(Wait wait, CoroutineService::Callback callback) {
    // The wait is moved into the yield, since it is used once; a nullptr wait resumes on the next
    // frame.
    co_yield std::move(wait);
    if (callback) callback();
}

Engine::Routine FramesThenCall(std::int32_t frames, CoroutineService::Callback callback) {
    // With frames 3 the loop yields three times and then calls back; with 0 or a negative count it
    // never yields, and the callback runs as soon as the routine does.
    while (frames > 0) {
        co_yield nullptr;
        --frames;
    }
    if (callback) callback();
}

Engine::Routine CoroutineThenCall(Engine::Routine inner, CoroutineService::Callback callback) {
    // The inner routine runs on its own: stopping this one leaves it going.
    CoroutineService::Handle running = CoroutineService::Execute(std::move(inner));
    // An inner routine that ended while being started leaves nothing to wait for, so the callback
    // follows at once.
    if (running && !running->IsDone()) co_yield running;
    if (callback) callback();
}

// Disposes the request when its routine ends: after the callback, when the callback throws,
// or when the routine is stopped and dropped before the answer came.
struct DisposeOnExit {
    Engine::Ref<Engine::WebRequest> request;
    ~DisposeOnExit() {
        if (request) request->Dispose();
    }
};

template <class Call>
Engine::Routine RequestThenCall(Engine::Ref<Engine::WebRequest> request, Call call) {
    // Lives in the coroutine frame from before the send, so an exception thrown by SendWebRequest
    // also disposes the request.
    DisposeOnExit guard{request};
    request->SendWebRequest();
    co_yield request;
    // The guard still holds the request here, so the callee can read its data, but only until call
    // returns.
    if (request->isDone()) call(request);
}

} // namespace

Engine::Ref<CoroutineService> CoroutineService::Make(const char* objectName, bool hidden) {
    auto go = Engine::GameObject::Create(objectName);
    Engine::Object::DontDestroyOnLoad(go);
    if (hidden) go->set_hideFlags(Engine::HideFlags::HideInHierarchy);
    return go->AddComponent<CoroutineService>();
}

void CoroutineService::Init() { s_Instance = Make("CoroutineService", false); }

CoroutineService* CoroutineService::instance() {
    // Tested on every call, so a missing instance is made on demand even when Init never ran.
    if (Engine::IsNull(s_Instance)) s_Instance = Make("CoroutineExecutor", true);
    return s_Instance.get();
}

CoroutineService::Handle CoroutineService::Execute(Engine::Routine routine) {
    return instance()->StartCoroutine(std::move(routine));
}

CoroutineService::Handle CoroutineService::WaitForCoroutine(Engine::Routine routine, Callback callback) {
    return Execute(CoroutineThenCall(std::move(routine), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForSeconds(float delay, Callback callback) {
    return Execute(WaitThenCall(Engine::WaitForSeconds(delay), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForSecondsRealtime(float delay, Callback callback) {
    return Execute(WaitThenCall(Engine::WaitForSecondsRealtime(delay), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForEndOfFrame(Callback callback) {
    return Execute(WaitThenCall(Engine::WaitForEndOfFrame(), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForNextFrame(Callback callback) {
    return Execute(WaitThenCall(nullptr, std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForFrames(std::int32_t frames, Callback callback) {
    return Execute(FramesThenCall(frames, std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForFrames(std::int32_t frames, const std::string& assetbundleName,
                                                         const std::string& levelName, bool isAdditive,
                                                         LevelOperationCallback callback) {
    // The operation is made before the wait, so the factory in place at the time of the call
    // decides, not one set while the frames pass.
    std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation> op;
    if (LevelOperations())
        op = LevelOperations()(assetbundleName, levelName, isAdditive);
    else
        Engine::Debug::LogError(
            "WaitForFrames: the bundle manager is not initialised, so there is no level operation for " +
            assetbundleName);
    // Left empty without a callback, so that FramesThenCall skips the call instead of invoking a
    // wrapper around nothing.
    Callback handOver;
    // Captures op by value, which keeps it alive until the callback has run or the routine is
    // dropped; op is null when no factory was set.
    if (callback) handOver = Callback([op, callback] { callback(op); });
    return Execute(FramesThenCall(frames, std::move(handOver)));
}

void CoroutineService::set_levelOperationFactory(LevelOperationFactory factory) {
    // An empty factory puts the level form of WaitForFrames back to logging an error and handing
    // over null.
    LevelOperations() = std::move(factory);
}

CoroutineService::Handle CoroutineService::WaitForFixedUpdate(Callback callback) {
    return Execute(WaitThenCall(Engine::WaitForFixedUpdate(), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitForWWW(const std::string& url, RequestCallback callback) {
    return Execute(RequestThenCall(Engine::WebRequest::Get(url),
                                   [callback = std::move(callback)](const Engine::Ref<Engine::WebRequest>& request) {
                                       if (callback) callback(request);
                                   }));
}

CoroutineService::Handle CoroutineService::WaitForWWWImage(const std::string& url, ImageCallback callback) {
    auto request = Engine::WebRequest::Get(url);
    // Set before the routine starts, because RequestThenCall sends the request as its first step.
    request->set_downloadHandler(Engine::New<Engine::DownloadHandlerTexture>());
    return Execute(RequestThenCall(
        std::move(request), [callback = std::move(callback)](const Engine::Ref<Engine::WebRequest>& done) {
            if (!callback) return;
            auto handler = std::dynamic_pointer_cast<Engine::DownloadHandlerTexture>(done->downloadHandler());
            Engine::Ref<Engine::Texture2D> texture = handler ? handler->texture() : nullptr;
            callback(done, texture);
        }));
}

CoroutineService::Handle CoroutineService::WaitWhile(Predicate predicate, Callback callback) {
    // The predicate has to be set: it is called without a test, unlike the callback.
    return Execute(WaitThenCall(Engine::WaitWhile([p = std::move(predicate)] { return p(); }), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitUntil(Predicate predicate, Callback callback) {
    return Execute(WaitThenCall(Engine::WaitUntil([p = std::move(predicate)] { return p(); }), std::move(callback)));
}

void CoroutineService::StopCoroutin(const Handle& handle) { instance()->StopCoroutine(handle); }

// Ends every routine on the shared component, including the waits of other callers and of scripts;
// their pending callbacks do not run.
void CoroutineService::StopAllCoroutins() { instance()->StopAllCoroutines(); }

template <class R>
void CoroutineService::Describe(R& r) {
    r.method("Init", &CoroutineService::Init);
    r.property("instance", &CoroutineService::instance);
    // Routines and level operations have no by-name form: scripts pass a function or a Lua
    // coroutine as the routine (see Stack<Engine::Routine> above).
    if constexpr (std::is_same_v<R, Engine::Lua::ClassBuilder<CoroutineService>>) {
        r.method("Execute", &CoroutineService::Execute);
        r.method("WaitForCoroutine", &CoroutineService::WaitForCoroutine);
        // Scripts get the level operation as an opaque handle: its class has no script
        // interface, and the routine runner does not know it.
        r.method("WaitForFrames", +[](std::int32_t frames, const std::string& assetbundleName,
                                      const std::string& levelName, bool isAdditive,
                                      Engine::Delegate<void(std::shared_ptr<LevelOperationHandle>)> callback) {
            LevelOperationCallback forward;
            if (callback)
                forward = LevelOperationCallback(
                    [callback](std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation> op) {
                        // A missing operation becomes a null handle rather than a handle around
                        // null, so a script has one thing to test.
                        callback(op ? std::make_shared<LevelOperationHandle>(LevelOperationHandle{std::move(op)})
                                    : nullptr);
                    });
            return WaitForFrames(frames, assetbundleName, levelName, isAdditive, std::move(forward));
        });
    }
    r.method("WaitForSeconds", &CoroutineService::WaitForSeconds);
    r.method("WaitForSecondsRealtime", &CoroutineService::WaitForSecondsRealtime);
    r.method("WaitForEndOfFrame", &CoroutineService::WaitForEndOfFrame);
    r.method("WaitForNextFrame", &CoroutineService::WaitForNextFrame);
    // The cast picks the plain overload, since the name alone is ambiguous.
    r.method("WaitForFrames", static_cast<Handle (*)(std::int32_t, Callback)>(&CoroutineService::WaitForFrames));
    r.method("WaitForFixedUpdate", &CoroutineService::WaitForFixedUpdate);
    r.method("WaitForWWW", &CoroutineService::WaitForWWW);
    r.method("WaitForWWWImage", &CoroutineService::WaitForWWWImage);
    r.method("WaitWhile", &CoroutineService::WaitWhile);
    r.method("WaitUntil", &CoroutineService::WaitUntil);
    r.method("StopCoroutin", &CoroutineService::StopCoroutin);
    r.method("StopAllCoroutins", &CoroutineService::StopAllCoroutins);
}
CORVANE_DEFINE_TYPE(CoroutineService, "CoroutineService")
CORVANE_LUA_EXPORT(CoroutineService)

} // namespace Corvane::Service
