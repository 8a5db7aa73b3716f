/*
 * Extends the repeating timer with an end callback. Start fills a schedule taken from the service
 * before starting it, Complete stops it and reports, and Dispose drops the callback.
 */
#include "schedule/HighTickSchedule.h"

#include "engine/reflect/TypeBuilder.h"
#include "schedule/ScheduleService.h"

namespace Corvane::Service::Schedules {

std::int32_t HighTickSchedule::Start(const Engine::Variant& host, float interval, std::int32_t count,
                                     bool doImmediately, bool ignoreTimeScale, ScheduleCallback schedule,
                                     ScheduleCallback completeSchedule) {
    auto* s = ScheduleService::Create<HighTickSchedule>();
    s->Setup(host, interval, ignoreTimeScale, std::move(schedule));
    s->count = count;
    s->doImmediately = doImmediately;
    s->completeSchedule = std::move(completeSchedule);
    s->Start();
    return s->sid();
}

void HighTickSchedule::Complete() {
    m_state = ScheduleState::Stoped;
    RefreshWake();
    // Called last, so the callback already finds the schedule stopped.
    if (completeSchedule) completeSchedule(this);
}

void HighTickSchedule::Dispose() {
    TickSchedule::Dispose();
    // The object is pooled: a callback kept here would hold on to its captures until reuse.
    completeSchedule = nullptr;
}

template <class R>
void HighTickSchedule::Describe(R& r) {
    r.field("completeSchedule", &HighTickSchedule::completeSchedule);
}
CORVANE_DEFINE_TYPE(HighTickSchedule, "HighTickSchedule")

} // namespace Corvane::Service::Schedules
