#pragma once
// The timer service: one-shot and repeating schedules by id and by owner, advanced once per
// frame by the service host. All state is static. Finished schedules go back to per-kind pools
// and are reused with new ids, so a steady stream of timers allocates nothing after warm-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeindex>

#include "core/IService.h"
#include "engine/base/Variant.h"
#include "engine/object/Object.h"
#include "schedule/Schedule.h"

namespace Corvane::Service {

class ScheduleService : public Engine::Object, public IService {
    CORVANE_OBJECT(ScheduleService, Engine::Object)
public:
    std::string servicename() const override { return "ScheduleService"; }

    // Update does nothing while this is false.
    static bool active();
    static void set_active(bool value);

    // A fresh, empty service: ids start again at 1.
    static void Init();
    // Disposes every schedule and drops the list and the pools. Until the next Init, Update and
    // the operations by id or owner do nothing, and creating a schedule throws
    // InvalidOperationException.
    static void Dispose();
    // Advances every live schedule once, in creation order. A failure thrown by a callback
    // leaves Update; the rest of the list goes on in the next frame.
    static void Update();

    template <class T>
    static T* Create() {
        return static_cast<T*>(Acquire(typeid(T), &Make<T>));
    }
    static std::int32_t GetSid();

    // By id: the first live schedule with that id. Ids <= 0 do nothing.
    static void Start(std::int32_t id);
    static void Suspend(std::int32_t id);
    static void Resume(std::int32_t id);
    static void Complete(std::int32_t id);
    static void Abort(std::int32_t id);
    static void Reset(std::int32_t id);
    static void Restart(std::int32_t id);
    // By owner: every schedule whose owner equals host, in list order. A null host does nothing.
    static void Start(const Engine::Variant& host);
    static void Suspend(const Engine::Variant& host);
    static void Resume(const Engine::Variant& host);
    static void Complete(const Engine::Variant& host);
    static void Abort(const Engine::Variant& host);
    static void Reset(const Engine::Variant& host);

    static std::int32_t Time(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                             Schedules::ScheduleCallback schedule);
    static std::int32_t Loop(const Engine::Variant& host, float interval, std::int32_t count, bool doImmediately,
                             bool ignoreTimeScale, Schedules::ScheduleCallback schedule);

    // Live schedules and pooled ones (diagnostics and tests).
    static std::size_t liveCount();
    static std::size_t pooledCount();
    // The live schedule with that id, or null.
    static Schedules::Schedule* Find(std::int32_t id);

    template <class R>
    static void Describe(R& r);

    // Kinds keep the pass informed of when they next need an Update.
    static void SetWake(Schedules::Schedule& schedule, float time, Schedules::WakeClock clock);

private:
    template <class T>
    static Engine::Ref<Schedules::Schedule> Make() {
        return std::make_shared<T>();
    }
    static Schedules::Schedule* Acquire(std::type_index kind, Engine::Ref<Schedules::Schedule> (*make)());
};

} // namespace Corvane::Service
