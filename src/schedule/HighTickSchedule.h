/*
 * Declares the timer kind whose Complete calls a second delegate after stopping, with a static
 * Start that takes both callbacks.
 */
#pragma once
#include "schedule/TickSchedule.h"

namespace Corvane::Service::Schedules {

// A repeating timer that also reports its end through `completeSchedule`.
class HighTickSchedule : public TickSchedule {
    CORVANE_OBJECT(HighTickSchedule, TickSchedule)
public:
    // May be null; Dispose clears it, so it has to be set anew for each schedule.
    ScheduleCallback completeSchedule;

    using TickSchedule::Start;

    static std::int32_t Start(const Engine::Variant& host, float interval, std::int32_t count, bool doImmediately,
                              bool ignoreTimeScale, ScheduleCallback schedule, ScheduleCallback completeSchedule);

    void Complete() override;
    void Dispose() override;

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane::Service::Schedules
