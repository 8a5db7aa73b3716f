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
    std::int32_t m_sid = 0;
    ScheduleState m_state = ScheduleState::Unstarted;
};

} // namespace Corvane::Service::Schedules
