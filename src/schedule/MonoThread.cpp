/*
 * Chains queued routines through one draining coroutine, which starts each in turn and waits for
 * its handle before taking the next.
 */
#include "schedule/MonoThread.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane::Service {

CORVANE_DEFINE_TYPE(MonoThread, "MonoThread")

void MonoThread::Excute(Engine::Routine routine) {
    m_queue.push_back(std::move(routine));
    if (!m_runing) StartCoroutine(CoroutineExcute());
}

Engine::Routine MonoThread::CoroutineExcute() {
    m_runing = true;
    for (;;) {
        if (m_queue.empty()) {
            m_runing = false;
            co_return;
        }
        Engine::Routine next = std::move(m_queue.front());
        m_queue.pop_front();
        Engine::Ref<Engine::Coroutine> running = StartCoroutine(std::move(next));
        // A routine that finished within StartCoroutine needs no wait, so the loop goes straight
        // on.
        if (running && !running->IsDone()) co_yield running;
    }
}

} // namespace Corvane::Service
