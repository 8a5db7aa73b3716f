#pragma once
// Base of every timer kind: an id, an optional owner and a free payload. Objects are pooled
// by the schedule service and reused with new ids, so the id names a schedule, not the object.
#include <cstdint>

#include "engine/base/Delegate.h"
#include "engine/base/Variant.h"
#include "engine/object/Object.h"
#include "schedule/ScheduleState.h"

namespace Corvane::Service::Schedules {

class Schedule;
using ScheduleCallback = Engine::Delegate<void(Schedule*)>;

// The clock a schedule's wake time is read on.
enum class WakeClock : std::uint8_t { Scaled, Real };

class Schedule : public Engine::Object {
    CORVANE_OBJECT(Schedule, Engine::Object)
public:
    Engine::Variant host;  // the owner; null for none
    Engine::Variant args;  // read back by the callback

    std::int32_t sid() const { return m_sid; }
    ScheduleState state() const { return m_state; }

    virtual void Dispose();
    virtual void Start() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Reset() = 0;
    virtual void Complete() = 0;
    virtual ScheduleState Update() = 0;
    virtual void Abort() = 0;

    // Makes a created or reused object a new, unstarted schedule with the given id.
    void InternalInit(std::int32_t sid);

    template <class R>
    static void Describe(R& r);

protected:
    // The service's pass calls Update only once the schedule's clock reaches its wake time;
    // a kind keeps the wake time current whenever its state or due time changes. Until a kind
    // says otherwise, it is updated on every pass.
    void WakeAt(float time, WakeClock clock);
    void WakeEveryPass();
    void WakeNever();

    std::int32_t m_sid = 0;
    ScheduleState m_state = ScheduleState::Unstarted;

public:
    // Bookkeeping of the schedule service: the place in its list, and which list.
    std::size_t listSlot = static_cast<std::size_t>(-1);
    std::uint64_t listGeneration = 0;
};

} // namespace Corvane::Service::Schedules
