#include "schedule/CoroutineService.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"

namespace Corvane::Service {

namespace {

Engine::Ref<CoroutineService> s_Instance;

// Each wait is one routine: yield the wait, then call back. Parameters are copied into the
// routine's frame, so nothing refers back to the caller.
template <class Wait>
Engine::Routine WaitThenCall(Wait wait, CoroutineService::Callback callback) {
    co_yield std::move(wait);
    if (callback) callback();
}

Engine::Routine FramesThenCall(std::int32_t frames, CoroutineService::Callback callback) {
    while (frames > 0) {
        co_yield nullptr;
        --frames;
    }
    if (callback) callback();
}

Engine::Routine CoroutineThenCall(Engine::Routine inner, CoroutineService::Callback callback) {
    // The inner routine runs on its own: stopping this one leaves it going.
    CoroutineService::Handle running = CoroutineService::Execute(std::move(inner));
    if (running && !running->IsDone()) co_yield running;
    if (callback) callback();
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

CoroutineService::Handle CoroutineService::WaitForFixedUpdate(Callback callback) {
    return Execute(WaitThenCall(Engine::WaitForFixedUpdate(), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitWhile(Predicate predicate, Callback callback) {
    return Execute(WaitThenCall(Engine::WaitWhile([p = std::move(predicate)] { return p(); }), std::move(callback)));
}

CoroutineService::Handle CoroutineService::WaitUntil(Predicate predicate, Callback callback) {
    return Execute(WaitThenCall(Engine::WaitUntil([p = std::move(predicate)] { return p(); }), std::move(callback)));
}

void CoroutineService::StopCoroutin(const Handle& handle) { instance()->StopCoroutine(handle); }

void CoroutineService::StopAllCoroutins() { instance()->StopAllCoroutines(); }

template <class R>
void CoroutineService::Describe(R& r) {
    r.method("Init", &CoroutineService::Init);
    r.method("WaitForSeconds", &CoroutineService::WaitForSeconds);
    r.method("WaitForSecondsRealtime", &CoroutineService::WaitForSecondsRealtime);
    r.method("WaitForEndOfFrame", &CoroutineService::WaitForEndOfFrame);
    r.method("WaitForNextFrame", &CoroutineService::WaitForNextFrame);
    r.method("WaitForFrames", &CoroutineService::WaitForFrames);
    r.method("WaitForFixedUpdate", &CoroutineService::WaitForFixedUpdate);
    r.method("WaitWhile", &CoroutineService::WaitWhile);
    r.method("WaitUntil", &CoroutineService::WaitUntil);
    r.method("StopAllCoroutins", &CoroutineService::StopAllCoroutins);
}
CORVANE_DEFINE_TYPE(CoroutineService, "CoroutineService")

} // namespace Corvane::Service
