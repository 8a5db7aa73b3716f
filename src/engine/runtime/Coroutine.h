#pragma once
// A started routine: the handle StartCoroutine returns, to stop it or to wait for it.
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/object/Object.h"
#include "engine/runtime/Routine.h"

namespace Engine {

class Behaviour;
class RoutineScheduler;

class Coroutine final : public Object {
    CORVANE_OBJECT(Coroutine, Object)
public:
    enum class State { Running, Finished, Stopped };

    ~Coroutine();

    State state() const { return m_state; }
    bool IsDone() const { return m_state != State::Running; }
    // The component it belongs to; null for routines without an owner.
    Behaviour* owner() const { return m_owner; }

private:
    friend class RoutineScheduler;
    Coroutine(RoutineScheduler& scheduler, Behaviour* owner, Routine::Handle root);

    Routine::Handle top() const { return m_stack.back(); }
    void DestroyFrames();

    RoutineScheduler& m_scheduler;
    Behaviour* m_owner;
    std::vector<Routine::Handle> m_stack;  // the root routine and the nested ones it yielded
    State m_state = State::Running;
    bool m_running = false;                 // inside a resume
    std::vector<std::weak_ptr<Coroutine>> m_waiters;
};

} // namespace Engine
