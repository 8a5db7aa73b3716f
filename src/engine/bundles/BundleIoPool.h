#pragma once
// The host's bundle I/O workers: a small pool that reads bundle files and inflates large
// payloads off the main thread. Started on first use; stopped and joined at process exit
// (work still queued then is dropped: nobody is left to see its result).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

class BundleIoPool {
public:
    static constexpr int kThreads = 2;

    static BundleIoPool& Instance();

    // Runs `work` on a worker. Work must not touch host objects; it hands its result back
    // through state the main thread polls.
    void Post(std::function<void()> work);

    // Holds queued work back until the matching Resume (nested holds count); work already
    // running finishes. Lets a test keep a file read pending for as many frames as it likes.
    void Hold();
    void Resume();

    // Blocks until no work is running and none can start (the queue is empty or held), or
    // until the timeout passes; true when idle. A stepped run waits here before each frame, so
    // a file read completes in the same frame on every run.
    bool WaitForIdle(std::chrono::milliseconds timeout);

    ~BundleIoPool();
    BundleIoPool(const BundleIoPool&) = delete;
    BundleIoPool& operator=(const BundleIoPool&) = delete;

private:
    BundleIoPool() = default;
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    int m_running = 0;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_holds = 0;
    bool m_stopping = false;
};

} // namespace Engine
