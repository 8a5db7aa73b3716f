#pragma once
// Runs routines: starts them, resumes them at their places in the frame, stops them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Routine.h"

namespace Engine {

struct TimeState;

class RoutineScheduler {
public:
    explicit RoutineScheduler(const TimeState& time) : m_time(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the first step at once; returns the handle (already done if the routine ended).
    Ref<Coroutine> Start(Behaviour* owner, Routine routine);
    void Stop(const Ref<Coroutine>& coroutine);
    void StopAll(Behaviour* owner);
    void StopEverything();

    // The three places of the frame where routines go on.
    void ResumeAfterFixedStep();
    void ResumeAfterUpdate();
    void ResumeAtEndOfFrame();

    // Drops ended routines from the list.
    void Compact();
    std::size_t ActiveCount() const;

private:
    enum class Phase { Fixed, Frame, EndOfFrame };
    void Step(const Ref<Coroutine>& c);
    void Arm(Coroutine& c);
    bool Ready(Coroutine& c, Phase phase);
    void ResumePhase(Phase phase);
    void Finish(const Ref<Coroutine>& c, Coroutine::State state);

    const TimeState& m_time;
    std::vector<Ref<Coroutine>> m_list;
    std::int64_t m_fixedSerial = 0;
    std::int64_t m_endOfFrameSerial = 0;
};

} // namespace Engine
