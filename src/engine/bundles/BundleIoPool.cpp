/*
 * Runs posted tasks on a fixed set of worker threads fed from one queue. The queue, the running
 * count, the hold count and the stop flag share one mutex; one condition wakes workers, the other
 * wakes threads waiting for idleness.
 */
#include "engine/bundles/BundleIoPool.h"

#include "engine/log/Debug.h"

namespace Engine {

BundleIoPool& BundleIoPool::Instance() {
    static BundleIoPool pool;
    return pool;
}

void BundleIoPool::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        if (m_threads.empty())
            for (int i = 0; i < kThreads; ++i) m_threads.emplace_back([this] { Run(); });
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void BundleIoPool::Hold() {
    std::lock_guard lock(m_mutex);
    ++m_holds;
}

void BundleIoPool::Resume() {
    {
        std::lock_guard lock(m_mutex);
        if (m_holds > 0) --m_holds;
    }
    m_wake.notify_all();
}

bool BundleIoPool::WaitForIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_running == 0 && (m_queue.empty() || m_holds > 0); });
}

void BundleIoPool::Run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || (m_holds == 0 && !m_queue.empty()); });
            if (m_stopping) return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
            // Counted under the same lock as the pop, so WaitForIdle cannot see an empty queue and
            // no running work while a task is between the two.
            ++m_running;
        }
        // The task runs without the lock, and an exception stops here: leaving the thread function
        // would terminate the process.
        try {
            work();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogError("a bundle I/O task failed");
        }
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_idle.notify_all();
    }
}

BundleIoPool::~BundleIoPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        // Joining must wait until the lock is released, because a worker needs the mutex to see
        // m_stopping and return.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (auto& t : threads) t.join();
}

} // namespace Engine
