#pragma once
// Work whose completion is seen on the main thread at a fixed point of the frame
// (after the clocks advance, before input). Workers finish in the background; the frame
// loop polls each operation and completes it there, firing `completed` once.
#include <atomic>
#include <functional>
#include <memory>

#include "engine/base/Event.h"

namespace Engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation() = default;

    bool isDone() const { return m_done; }
    bool IsDone() const { return m_done; }
    virtual float progress() const { return m_done ? 1.0f : m_progress.load(std::memory_order_relaxed); }
    int priority() const { return m_priority; }
    void set_priority(int p) { m_priority = p; }
    bool allowSceneActivation() const { return m_allowActivation; }
    void set_allowSceneActivation(bool v) { m_allowActivation = v; }

    // Fires once on the main thread; a listener added after completion is called at once.
    void OnCompleted(Delegate<void(AsyncOperation&)> listener);
    Event<AsyncOperation&>& completed() { return m_completed; }

    // Main thread: true once the operation has finished (then it is completed).
    virtual bool Poll() = 0;
    // Called by the frame loop when Poll said finished.
    void Complete();

protected:
    void set_progress(float p) { m_progress.store(p, std::memory_order_relaxed); }

private:
    std::atomic<float> m_progress{0};
    bool m_done = false;
    bool m_allowActivation = true;
    int m_priority = 0;
    Event<AsyncOperation&> m_completed;
};

// An operation finished from any thread by calling Finish().
class SignalOperation : public AsyncOperation {
public:
    void Finish() { m_finished.store(true, std::memory_order_release); }
    bool Poll() override { return m_finished.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_finished{false};
};

} // namespace Engine
