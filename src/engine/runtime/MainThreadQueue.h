#pragma once
// Work handed to the main thread from any thread; run at the completion point of the frame.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

class MainThreadQueue {
public:
    MainThreadQueue() : m_mainThread(std::this_thread::get_id()) {}

    void Post(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(work));
    }

    // Runs what was posted before the call; work posted while draining waits for the next drain.
    void Drain();

    bool IsMainThread() const { return std::this_thread::get_id() == m_mainThread; }

private:
    std::thread::id m_mainThread;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_pending;
};

} // namespace Engine
