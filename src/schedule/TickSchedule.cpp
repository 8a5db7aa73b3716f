/*
 * Turns the one-shot timer into a repeating one by rearming it in Update instead of completing it
 * at the first fire. Start sets the first due time, and each fire moves it on by one interval.
 * Reaching count, Complete and Abort all lead to Stoped, which Update turns into Disposed so that
 * the service can pool the schedule.
 */
#include "schedule/TickSchedule.h"

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "schedule/ScheduleService.h"

namespace Corvane::Service::Schedules {

std::int32_t TickSchedule::Start(const Engine::Variant& host, float interval, std::int32_t count, bool doImmediately,
                                 bool ignoreTimeScale, ScheduleCallback schedule) {
    auto* s = ScheduleService::Create<TickSchedule>();
    s->Setup(host, interval, ignoreTimeScale, std::move(schedule));
    s->count = count;
    s->doImmediately = doImmediately;
    s->Start();
    return s->sid();
}

void TickSchedule::Start() {
    if (m_state != ScheduleState::Unstarted) return;
    m_DidCount = 0;
    // At time 10 with interval 2, the first fire is due at 10 or at 12; either way Update makes
    // it, not this method.
    m_NextTime = doImmediately ? GetTime() : GetTime() + interval;
    m_state = ScheduleState::Running;
    RefreshWake();
}

ScheduleState TickSchedule::Update() {
    // Due at 5 with interval 1 and the clock at 7.5, three Updates fire for 5, 6 and 7, and the
    // next fire waits for 8.
    if (m_state == ScheduleState::Running && GetTime() >= m_NextTime) {
        // The next due time counts from this one, so a tick keeps its rhythm.
        m_NextTime += interval;
        ++m_DidCount;
        RefreshWake();  // before the callback: a failing callback leaves the next fire armed
        if (schedule) schedule(this);
        if (count > 0 && m_DidCount >= count) Complete();
    }
    if (m_state == ScheduleState::Stoped) Dispose();
    return m_state;
}

// Only stops the timer; unlike the one-shot kind, it does not run the callback.
void TickSchedule::Complete() {
    m_state = ScheduleState::Stoped;
    RefreshWake();
}

void TickSchedule::Abort() {
    m_state = ScheduleState::Stoped;
    RefreshWake();
}
void TickSchedule::Reset() { throw Engine::NotImplementedException(); }

template <class R>
void TickSchedule::Describe(R& r) {
    r.field("count", &TickSchedule::count);
    r.field("doImmediately", &TickSchedule::doImmediately);
    r.property("didCount", &TickSchedule::didCount);
}
CORVANE_DEFINE_TYPE(TickSchedule, "TickSchedule")

} // namespace Corvane::Service::Schedules
