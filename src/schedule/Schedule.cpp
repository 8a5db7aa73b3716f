/*
 * Holds what the timer kinds share. The wake helpers all go through ScheduleService::SetWake, and
 * Dispose clears the owner and payload so that the pooled object keeps neither.
 */
#include "schedule/Schedule.h"

#include <limits>

#include "engine/reflect/TypeBuilder.h"
#include "schedule/ScheduleService.h"

namespace Corvane::Service::Schedules {

template <class R>
void Schedule::Describe(R& r) {
    r.field("host", &Schedule::host);
    r.field("args", &Schedule::args);
    r.property("sid", &Schedule::sid);
    r.property("state", &Schedule::state);
}
CORVANE_DEFINE_TYPE(Schedule, "Schedule")

void Schedule::Dispose() {
    host = Engine::Variant();
    args = Engine::Variant();
    m_sid = -1;
    WakeEveryPass();  // the pass takes it out of the list
}

void Schedule::WakeAt(float time, WakeClock clock) { ScheduleService::SetWake(*this, time, clock); }
void Schedule::WakeEveryPass() {
    // Minus infinity lies before any clock reading, so the schedule is due on every pass.
    ScheduleService::SetWake(*this, -std::numeric_limits<float>::infinity(), WakeClock::Scaled);
}
void Schedule::WakeNever() {
    // Plus infinity is never reached, so only a later wake call makes the schedule due again.
    ScheduleService::SetWake(*this, std::numeric_limits<float>::infinity(), WakeClock::Scaled);
}

void Schedule::InternalInit(std::int32_t sid) {
    m_state = ScheduleState::Unstarted;
    m_sid = sid;
}

} // namespace Corvane::Service::Schedules
