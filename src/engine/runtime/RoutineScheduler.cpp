/*
 * Drives started routines as stacks of coroutine frames, resuming the top one until it ends,
 * fails, is stopped or yields something to wait for. Start steps a routine at once; Arm then turns
 * the yielded wait into a deadline or counter mark, which Ready tests in the matching phase of a
 * later pass. Endings go through Finish, which sets the state, frees the frames and wakes waiting
 * routines. Ended entries stay in the list until Compact or StopEverything, so the index loop in
 * ResumePhase is not disturbed when a routine ends.
 */
#include "engine/runtime/RoutineScheduler.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"

namespace Engine {

namespace {
constexpr double kTimeEpsilon = 1e-9;
}

CORVANE_DEFINE_TYPE(Coroutine, "Coroutine")

Coroutine::Coroutine(RoutineScheduler& scheduler, Behaviour* owner, Routine::Handle root)
    : m_scheduler(scheduler), m_owner(owner) {
    m_stack.push_back(root);
}

Coroutine::~Coroutine() { DestroyFrames(); }

void Coroutine::DestroyFrames() {
    // Innermost first: a nested routine's locals may refer to its caller's.
    while (!m_stack.empty()) {
        Routine::Handle h = m_stack.back();
        m_stack.pop_back();
        if (h) h.destroy();
    }
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

Ref<Coroutine> RoutineScheduler::Start(Behaviour* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return nullptr;
    Ref<Coroutine> c(new Coroutine(*this, owner, h));
    // Listed before the first step, so a StopAll called from inside that step already finds it.
    m_list.push_back(c);
    Step(c);
    return c;
}

// Only the first call has an effect. If the routine is inside a resume, its frames are left for
// Step to destroy once the resume returns, because a coroutine must not be destroyed while it is
// executing.
void RoutineScheduler::Finish(const Ref<Coroutine>& c, Coroutine::State state) {
    if (c->m_state != Coroutine::State::Running) return;
    c->m_state = state;
    if (!c->m_running) c->DestroyFrames();
    // Whoever waits for this routine goes on at once.
    auto waiters = std::move(c->m_waiters);
    c->m_waiters.clear();
    for (auto& w : waiters) {
        Ref<Coroutine> waiter = w.lock();
        if (!waiter || waiter->IsDone() || waiter->m_running || waiter->m_stack.empty()) continue;
        // A waiter may have moved on to another wait while its old entry stayed here, so its
        // current wait must still name this routine before it is stepped.
        const RoutineWait& wait = waiter->top().promise().wait;
        if (wait.kind == RoutineWait::Kind::Coroutine && wait.target == c) Step(waiter);
    }
}

void RoutineScheduler::Step(const Ref<Coroutine>& c) {
    if (c->IsDone() || c->m_running) return;
    c->m_running = true;
    bool ended = false;
    Coroutine::State endState = Coroutine::State::Finished;
    while (true) {
        Routine::Handle h = c->top();
        h.resume();
        if (c->m_state != Coroutine::State::Running) break;  // stopped from inside
        auto& p = h.promise();
        // A failure in a nested routine ends the whole stack: the routine that yielded it is not
        // resumed and cannot catch the exception. Waiters still go on, since Stopped counts as
        // done.
        if (p.error) {
            try {
                std::rethrow_exception(p.error);
            } catch (const std::exception& e) {
                Debug::LogException(e);
            } catch (...) {
                Debug::LogException("routine failed with an unknown error");
            }
            p.error = nullptr;
            ended = true;
            endState = Coroutine::State::Stopped;
            break;
        }
        if (h.done()) {
            h.destroy();
            c->m_stack.pop_back();
            if (c->m_stack.empty()) {
                ended = true;
                break;
            }
            continue;  // the caller of a nested routine goes on in the same step
        }
        if (p.wait.kind == RoutineWait::Kind::Nested) {
            c->m_stack.push_back(std::exchange(p.nested, nullptr));
            continue;  // a nested routine's first step runs at once
        }
        Arm(*c);
        break;
    }
    // Cleared before Finish, which destroys the frames only when the routine is not marked as
    // running.
    c->m_running = false;
    if (c->m_state != Coroutine::State::Running) {
        c->DestroyFrames();
        return;
    }
    if (ended) Finish(c, endState);
}

void RoutineScheduler::Arm(Coroutine& c) {
    RoutineWait& w = c.top().promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::Seconds:
            // The yielded value is a duration and becomes a point in game time here: a wait of 1.5
            // armed at time 10 ends at 11.5.
            w.until += m_time.time;
            w.mark = m_time.frameCount;
            break;
        case RoutineWait::Kind::Realtime:
            w.until += m_time.realtimeSinceStartup;
            w.mark = m_time.frameCount;
            break;
        case RoutineWait::Kind::FixedUpdate: w.mark = m_fixedSerial; break;
        case RoutineWait::Kind::EndOfFrame: w.mark = m_endOfFrameSerial; break;
        case RoutineWait::Kind::Coroutine:
            w.mark = m_time.frameCount;
            // The wait holds its target strongly, so the target keeps just a weak reference back;
            // a waiter that is gone is skipped in Finish.
            if (w.target && !w.target->IsDone()) w.target->m_waiters.push_back(c.SelfRef<Coroutine>());
            break;
        default: w.mark = m_time.frameCount; break;
    }
}

bool RoutineScheduler::Ready(Coroutine& c, Phase phase) {
    const RoutineWait& w = c.top().promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::FixedUpdate: return phase == Phase::Fixed && m_fixedSerial > w.mark;
        case RoutineWait::Kind::EndOfFrame: return phase == Phase::EndOfFrame && m_endOfFrameSerial > w.mark;
        case RoutineWait::Kind::Nested: return false;
        default: break;
    }
    // These waits last into a later frame: one armed in frame 7 passes this test in frame 8 at the
    // earliest, even with a delay of zero or a condition that already holds.
    if (phase != Phase::Frame || m_time.frameCount <= w.mark) return false;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame: return true;
        // A hair of tolerance: ten steps of 0.1 s are one second, not 0.9999999.
        case RoutineWait::Kind::Seconds: return m_time.time + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Realtime: return m_time.realtimeSinceStartup + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Condition: return w.ready();
        case RoutineWait::Kind::Coroutine: return !w.target || w.target->IsDone();
        default: return false;
    }
}

void RoutineScheduler::ResumePhase(Phase phase) {
    const std::size_t n = m_list.size();  // routines started during the pass wait for the next one
    for (std::size_t i = 0; i < n && i < m_list.size(); ++i) {
        Ref<Coroutine> c = m_list[i];
        if (c->IsDone() || c->m_running || c->m_stack.empty()) continue;
        bool ready;
        try {
            ready = Ready(*c, phase);
        } catch (const std::exception& e) {
            Debug::LogException(e);
            Finish(c, Coroutine::State::Stopped);
            continue;
        }
        if (ready) Step(c);
    }
}

void RoutineScheduler::ResumeAfterFixedStep() {
    // Counted before the pass: a wait armed at serial 4 is ready in pass 5, while one yielded
    // during pass 5 is marked 5 and waits for pass 6.
    ++m_fixedSerial;
    ResumePhase(Phase::Fixed);
}

void RoutineScheduler::ResumeAfterUpdate() { ResumePhase(Phase::Frame); }

void RoutineScheduler::ResumeAtEndOfFrame() {
    ++m_endOfFrameSerial;
    ResumePhase(Phase::EndOfFrame);
}

void RoutineScheduler::Stop(const Ref<Coroutine>& coroutine) {
    if (coroutine) Finish(coroutine, Coroutine::State::Stopped);
}

void RoutineScheduler::StopAll(Behaviour* owner) {
    if (!owner) return;
    // Finish can resume waiters, and these may start routines that grow m_list, so the loop walks
    // a copy.
    auto snapshot = m_list;
    for (const auto& c : snapshot)
        if (c->m_owner == owner && !c->IsDone()) Finish(c, Coroutine::State::Stopped);
}

void RoutineScheduler::StopEverything() {
    auto snapshot = m_list;
    for (const auto& c : snapshot) Finish(c, Coroutine::State::Stopped);
    m_list.clear();
}

// Shifts the remaining entries down, so it must not run during ResumePhase, which walks the list
// by index.
void RoutineScheduler::Compact() {
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(), [](const auto& c) { return c->IsDone(); }),
                 m_list.end());
}

std::size_t RoutineScheduler::ActiveCount() const {
    return static_cast<std::size_t>(std::count_if(m_list.begin(), m_list.end(), [](const auto& c) { return !c->IsDone(); }));
}

} // namespace Engine
