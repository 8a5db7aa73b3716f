#pragma once
// A repeating timer: fires every `interval` seconds, `count` times (for ever when count <= 0),
// at most once per frame, catching up one fire per frame after a long one.
#include "schedule/TimeSchedule.h"

namespace Corvane::Service::Schedules {

class TickSchedule : public TimeSchedule {
    CORVANE_OBJECT(TickSchedule, TimeSchedule)
public:
    std::int32_t count = 0;
    bool doImmediately = false;

    std::int32_t didCount() const { return m_DidCount; }

    static std::int32_t Start(const Engine::Variant& host, float interval, std::int32_t count, bool doImmediately,
                              bool ignoreTimeScale, ScheduleCallback schedule);

    void Start() override;
    ScheduleState Update() override;
    void Complete() override;
    void Abort() override;
    // Tick schedules cannot be reset: throws NotImplementedException.
    void Reset() override;

    template <class R>
    static void Describe(R& r);

protected:
    std::int32_t m_DidCount = 0;
};

} // namespace Corvane::Service::Schedules
