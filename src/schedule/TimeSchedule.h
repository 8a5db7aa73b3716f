#pragma once
// A one-shot timer: fires its callback once, `interval` seconds after it starts, on the
// scaled game clock or the real clock.
#include "schedule/Schedule.h"

namespace Corvane::Service::Schedules {

class TimeSchedule : public Schedule {
    CORVANE_OBJECT(TimeSchedule, Schedule)
public:
    float interval = 0;
    ScheduleCallback schedule;

    // True: the real clock; false: scaled game time.
    bool ignoreTimeScale() const { return m_ignoreTimeScale; }
    void set_ignoreTimeScale(bool value);

    // Creates, fills and starts a one-shot; returns its id.
    static std::int32_t Start(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                              ScheduleCallback schedule);
    static std::int32_t Start(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                              const Engine::Variant& args, ScheduleCallback schedule);

    void Start() override;
    void Suspend() override;
    void Resume() override;
    void Reset() override;
    void Complete() override;
    ScheduleState Update() override;
    void Abort() override;
    void Dispose() override;

    // The schedule's clock: scaled game time at the start of the frame, or real time now.
    float GetTime() const;
    // The last frame's duration on the same clock.
    float GetDeltaTime() const;

    float nextTime() const { return m_NextTime; }

    template <class R>
    static void Describe(R& r);

protected:
    // The fields every factory sets.
    void Setup(const Engine::Variant& owner, float seconds, bool realTime, ScheduleCallback callback);
    WakeClock clock() const { return m_ignoreTimeScale ? WakeClock::Real : WakeClock::Scaled; }
    // Running: wake at the due time; other states need no pass until an operation changes them.
    void RefreshWake();

    bool m_ignoreTimeScale = false;
    float m_NextTime = 0;
    float m_LeftTime = 0;
};

} // namespace Corvane::Service::Schedules
