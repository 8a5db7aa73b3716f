#pragma once
// Runs routines for code that owns no scene object (and for the scripts) on one persistent
// component, and wraps the common waits into one call that runs a callback when the wait ends.
#include <cstdint>
#include <string>

#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"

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
    static Handle WaitForFixedUpdate(Callback callback);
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
