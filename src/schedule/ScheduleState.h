#pragma once
// The states a schedule passes through. Some values are declared for the scripts'
// interface and never entered.
#include <cstdint>

namespace Corvane::Service::Schedules {

enum class ScheduleState : std::int32_t {
    Running = 0,
    StartRequest = 1,
    Unstarted = 2,
    SuspendRequest = 3,
    Suspended = 4,
    StopRequest = 5,
    Stoped = 6,
    DisposeRequest = 7,
    Disposed = 8,
};

} // namespace Corvane::Service::Schedules
