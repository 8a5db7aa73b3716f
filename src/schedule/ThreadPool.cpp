#include "schedule/ThreadPool.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/log/Debug.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"

namespace Corvane::Pools {

namespace {

// A manual-reset event: stays signalled until reset, releasing every waiter meanwhile.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled) : m_signalled(signalled) {}

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_signalled = true;
        }
        m_changed.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_signalled; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled;
};

// Runs one work item; whatever it throws is logged so that neither the worker nor the process dies.
void RunGuarded(const Engine::Action& action) {
    try {
        action();
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must keep unwinding
    } catch (const std::exception& e) {
        Engine::Debug::LogException(e);
    } catch (...) {
        Engine::Debug::LogException("ThreadPool: a work item threw a value that is not an exception");
    }
}

bool InEditor() {
    // Without a running host there is no editor to run inline for.
    return Engine::Runtime::TryCurrent() != nullptr && Engine::Application::isEditor();
}

} // namespace

class ThreadPool::WorkThread : public std::enable_shared_from_this<WorkThread> {
public:
    enum class State { Unstarted, Running, Waiting, Ended };

    // Hands one action to this worker; called with the pool lock held. A busy worker keeps its
    // own work and returns false. Throws std::system_error when the thread cannot be started.
    bool Start(Engine::Action action) {
        if (state == State::Running || state == State::Ended) return false;
        m_action = std::move(action);
        if (state == State::Unstarted) {
            state = State::Running;
            try {
                thread = std::thread([self = shared_from_this()] { self->Loop(); });
            } catch (...) {
                state = State::Unstarted;
                m_action = nullptr;
                throw;
            }
            return true;  // the event starts signalled: the first wait passes at once
        }
        state = State::Running;
        m_mre.Set();
        return true;
    }

    bool IsFree() const { return state == State::Unstarted || state == State::Waiting; }

    // Guarded by the pool lock.
    State state = State::Unstarted;
    std::thread thread;
    ManualResetEvent& mre() { return m_mre; }

private:
    void Loop() {
        for (;;) {
            m_mre.Wait();
            // The action was stored while this worker was free, before the event was set.
            if (m_action) {
                RunGuarded(m_action);
                m_action = nullptr;
            }
            if (!ThreadPool::Release(*this)) return;
        }
    }

    Engine::Action m_action;
    ManualResetEvent m_mre{true};
};

struct ThreadPool::PoolState {
    std::mutex lock;                  // guards everything below but capacity
    std::condition_variable idle;     // a worker finished an item or ended
    std::vector<std::shared_ptr<WorkThread>> threadList;  // creation order
    bool disposed = false;
    int holds = 0;
    std::vector<Engine::Action> held;  // queued while held, in order
    // An independent setting: nothing is published through it, so relaxed loads and stores do.
    std::atomic<std::int32_t> capacity{10};
};

// Never destroyed: idle workers wait on it until the process ends.
ThreadPool::PoolState& ThreadPool::Shared() {
    static PoolState* state = new PoolState();
    return *state;
}

bool ThreadPool::QueueUserWorkItem(Engine::Action action) {
    if (!action) return false;
    if (InEditor()) {
        RunGuarded(action);
        return true;
    }
    PoolState& s = Shared();
    std::lock_guard lock(s.lock);
    if (s.disposed) return false;
    if (s.holds > 0) {
        s.held.push_back(std::move(action));
        return true;
    }
    auto it = std::find_if(s.threadList.begin(), s.threadList.end(), [](const auto& w) { return w->IsFree(); });
    std::shared_ptr<WorkThread> worker;
    if (it != s.threadList.end()) {
        worker = *it;
    } else {
        worker = std::make_shared<WorkThread>();
        s.threadList.push_back(worker);
    }
    try {
        return worker->Start(std::move(action));
    } catch (const std::system_error& e) {
        // The worker never ran: drop it so the list holds only live workers.
        std::erase(s.threadList, worker);
        Engine::Debug::LogException(e);
        return false;
    }
}

bool ThreadPool::Release(WorkThread& worker) {
    PoolState& s = Shared();
    std::lock_guard lock(s.lock);
    if (s.disposed) {
        worker.state = WorkThread::State::Ended;  // Dispose joins this thread
        s.idle.notify_all();
        return false;
    }
    if (static_cast<std::int64_t>(s.threadList.size()) > s.capacity.load(std::memory_order_relaxed)) {
        std::erase_if(s.threadList, [&](const auto& w) { return w.get() == &worker; });
        worker.state = WorkThread::State::Ended;
        worker.thread.detach();  // it ends right after this check; nobody waits for it
        s.idle.notify_all();
        return false;
    }
    worker.state = WorkThread::State::Waiting;
    worker.mre().Reset();  // under the lock, so a hand-over cannot slip in before the reset
    s.idle.notify_all();
    return true;
}

void ThreadPool::Hold() {
    PoolState& s = Shared();
    std::lock_guard lock(s.lock);
    ++s.holds;
}

void ThreadPool::Resume() {
    std::vector<Engine::Action> released;
    {
        PoolState& s = Shared();
        std::lock_guard lock(s.lock);
        if (s.holds == 0 || --s.holds > 0) return;
        released.swap(s.held);
    }
    for (auto& action : released)
        if (!QueueUserWorkItem(std::move(action))) Engine::Debug::LogError("a held work item could not be started");
}

std::int32_t ThreadPool::capacity() { return Shared().capacity.load(std::memory_order_relaxed); }

void ThreadPool::set_capacity(std::int32_t value) { Shared().capacity.store(value, std::memory_order_relaxed); }

std::int32_t ThreadPool::threadCount() {
    PoolState& s = Shared();
    std::lock_guard lock(s.lock);
    return static_cast<std::int32_t>(s.threadList.size());
}

bool ThreadPool::WaitForIdle(std::chrono::milliseconds timeout) {
    PoolState& s = Shared();
    std::unique_lock lock(s.lock);
    return s.idle.wait_for(lock, timeout, [&] {
        return std::all_of(s.threadList.begin(), s.threadList.end(), [](const auto& w) { return w->IsFree(); });
    });
}

void ThreadPool::Dispose() {
    PoolState& s = Shared();
    std::vector<std::shared_ptr<WorkThread>> workers;
    {
        std::lock_guard lock(s.lock);
        s.disposed = true;
        workers.swap(s.threadList);
        // Waiting workers wake with no action and end in their retire check; busy ones end there
        // after their current item.
        for (const auto& w : workers)
            if (w->state == WorkThread::State::Waiting) w->mre().Set();
    }
    for (const auto& w : workers) {
        if (!w->thread.joinable()) continue;
        if (w->thread.get_id() == std::this_thread::get_id())
            w->thread.detach();  // disposed from one of its own work items
        else
            w->thread.join();
    }
}

} // namespace Corvane::Pools
