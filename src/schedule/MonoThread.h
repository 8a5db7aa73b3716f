#pragma once
// Runs routines strictly one after another, in the order they were handed over.
#include <deque>

#include "engine/object/Behaviour.h"

namespace Corvane::Service {

class MonoThread : public Engine::Behaviour {
    CORVANE_OBJECT(MonoThread, Engine::Behaviour)
public:
    // Queues the routine; starts draining the queue when it is not already draining.
    void Excute(Engine::Routine routine);
    bool runing() const { return m_runing; }
    std::size_t queued() const { return m_queue.size(); }

private:
    Engine::Routine CoroutineExcute();

    bool m_runing = false;
    std::deque<Engine::Routine> m_queue;
};

} // namespace Corvane::Service
