/*
 * Runs a callback once after an interval, on scaled or real time. The static Start overloads
 * create a schedule through the service, fill it in, start it and return its id. From then on the
 * state decides everything: Update completes a Running schedule when it is due and disposes a
 * Stoped one, and RefreshWake turns the state into the time of the next visit by the service.
 */
#include "schedule/TimeSchedule.h"

#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"
#include "schedule/ScheduleService.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service::Schedules {

// Must come before Start, which works out the due time from the interval and the chosen clock.
void TimeSchedule::Setup(const Engine::Variant& owner, float seconds, bool realTime, ScheduleCallback callback) {
    host = owner;
    interval = seconds;
    set_ignoreTimeScale(realTime);
    schedule = std::move(callback);
}

std::int32_t TimeSchedule::Start(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                                 ScheduleCallback schedule) {
    auto* s = ScheduleService::Create<TimeSchedule>();
    s->Setup(host, interval, ignoreTimeScale, std::move(schedule));
    s->Start();
    return s->sid();
}

std::int32_t TimeSchedule::Start(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                                 const Engine::Variant& args, ScheduleCallback schedule) {
    auto* s = ScheduleService::Create<TimeSchedule>();
    s->Setup(host, interval, ignoreTimeScale, std::move(schedule));
    s->args = args;
    s->Start();
    return s->sid();
}

float TimeSchedule::GetTime() const {
    return m_ignoreTimeScale ? Engine::Time::realtimeSinceStartup() : Engine::Time::time();
}

float TimeSchedule::GetDeltaTime() const {
    return m_ignoreTimeScale ? Engine::Time::unscaledDeltaTime() : Engine::Time::deltaTime();
}

void TimeSchedule::set_ignoreTimeScale(bool value) {
    m_ignoreTimeScale = value;
    RefreshWake();
}

// Every change of state or due time has to be followed by this call, or the pass goes on using the
// old wake time. A Stoped schedule still needs a visit so that Update can dispose it; an Unstarted
// or Suspended one sleeps until another method changes its state.
void TimeSchedule::RefreshWake() {
    switch (m_state) {
        case ScheduleState::Running: WakeAt(m_NextTime, clock()); break;
        case ScheduleState::Stoped:
        case ScheduleState::Disposed: WakeEveryPass(); break;
        default: WakeNever(); break;
    }
}

void TimeSchedule::Start() {
    if (m_state != ScheduleState::Unstarted) return;
    // At time 10 with interval 2.5 the timer is due at 12.5; an interval of 0 makes it due at the
    // next Update.
    m_NextTime = GetTime() + interval;
    m_state = ScheduleState::Running;
    RefreshWake();
}

void TimeSchedule::Suspend() {
    if (m_state != ScheduleState::Running) return;
    // Keeps the remaining time rather than the due time: due at 12 and suspended at 9 leaves 3, so
    // a Resume at 20 makes it due at 23.
    m_LeftTime = m_NextTime - GetTime();
    m_state = ScheduleState::Suspended;
    RefreshWake();
}

void TimeSchedule::Resume() {
    if (m_state != ScheduleState::Suspended) return;
    m_NextTime = GetTime() + m_LeftTime;
    m_state = ScheduleState::Running;
    RefreshWake();
}

// Does not rearm the timer; it waits for a Start, which sets a new due time.
void TimeSchedule::Reset() {
    m_state = ScheduleState::Unstarted;
    RefreshWake();
}

// The state and wake time are set before the callback, so if it throws, a later pass still
// disposes the schedule. A callback may also call Reset and Start: the state is then Running
// again, and Update does not dispose it.
void TimeSchedule::Complete() {
    m_state = ScheduleState::Stoped;
    RefreshWake();
    if (schedule) schedule(this);
}

ScheduleState TimeSchedule::Update() {
    if (m_state == ScheduleState::Running && GetTime() >= m_NextTime) Complete();
    if (m_state == ScheduleState::Stoped) Dispose();
    return m_state;
}

// Ends the timer without running the callback; the next Update disposes it.
void TimeSchedule::Abort() {
    m_state = ScheduleState::Stoped;
    RefreshWake();
}

void TimeSchedule::Dispose() {
    Schedule::Dispose();
    // Lets go of what the callback captured, which a pooled schedule would otherwise keep alive
    // until its next use.
    schedule = nullptr;
    m_state = ScheduleState::Disposed;
}

template <class R>
void TimeSchedule::Describe(R& r) {
    r.field("interval", &TimeSchedule::interval);
    r.property("ignoreTimeScale", &TimeSchedule::ignoreTimeScale, &TimeSchedule::set_ignoreTimeScale);
    r.field("schedule", &TimeSchedule::schedule);
    r.method("Start", static_cast<void (TimeSchedule::*)()>(&TimeSchedule::Start));
    r.method("Suspend", &TimeSchedule::Suspend);
    r.method("Resume", &TimeSchedule::Resume);
    r.method("Reset", &TimeSchedule::Reset);
    r.method("Complete", &TimeSchedule::Complete);
    r.method("Update", &TimeSchedule::Update);
    r.method("Abort", &TimeSchedule::Abort);
    r.method("Dispose", &TimeSchedule::Dispose);
    r.method("GetTime", &TimeSchedule::GetTime);
    r.method("GetDeltaTime", &TimeSchedule::GetDeltaTime);
    r.method("Start", static_cast<std::int32_t (*)(const Engine::Variant&, float, bool, ScheduleCallback)>(
                          &TimeSchedule::Start));
    r.method("Start", static_cast<std::int32_t (*)(const Engine::Variant&, float, bool, const Engine::Variant&,
                                                   ScheduleCallback)>(&TimeSchedule::Start));
}
CORVANE_DEFINE_TYPE(TimeSchedule, "TimeSchedule")
CORVANE_LUA_EXPORT(TimeSchedule)

} // namespace Corvane::Service::Schedules
