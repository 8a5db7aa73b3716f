#pragma once
// Checks on a schedule reference.
#include "schedule/Schedule.h"

namespace Corvane::Service::Schedules {

struct ScheduleExtensions {
    static bool IsRunning(const Schedule* self) { return self && self->state() == ScheduleState::Running; }
    static bool IsValid(const Schedule* self) { return self && self->sid() > 0; }
};

} // namespace Corvane::Service::Schedules
