/*
 * Finishes asynchronous work on the main thread: an operation calls its listeners once, and a
 * queue runs functions posted from other threads in batches.
 */
#include "engine/runtime/AsyncOperation.h"

#include "engine/log/Debug.h"
#include "engine/runtime/MainThreadQueue.h"

namespace Engine {

void AsyncOperation::OnCompleted(Delegate<void(AsyncOperation&)> listener) {
    if (m_done) {
        listener(*this);
        return;
    }
    m_completed.Add(std::move(listener));
}

void AsyncOperation::Complete() {
    if (m_done) return;
    m_done = true;
    auto keep = shared_from_this();
    m_completed.Invoke(*this);
    m_completed.Clear();
}

void MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.empty()) return;
        // The batch is swapped out under the lock and run after its release, so work may call Post
        // without deadlock.
        batch.swap(m_pending);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
}

} // namespace Engine
