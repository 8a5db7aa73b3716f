#pragma once
// A small pool of dedicated, long-lived worker threads for framework code: a work item runs on
// the first idle worker (or on a new one), and the surplus above `capacity` retires as it finishes.
#include <chrono>
#include <cstdint>

#include "engine/base/Delegate.h"

namespace Corvane::Pools {

class ThreadPool {
public:
    ThreadPool() = delete;

    // Runs the action on a worker; false when the action is null, the pool has been disposed or
    // no thread could be started. In the editor the action runs at once on the calling thread.
    // A work item that throws is logged as an exception; its worker stays and takes more work.
    static bool QueueUserWorkItem(Engine::Action action);

    // The number of workers that stay alive when idle (default 10).
    static std::int32_t capacity();
    static void set_capacity(std::int32_t value);

    // Workers currently in the list, busy or free.
    static std::int32_t threadCount();

    // Blocks until no listed worker is running an item, or until the timeout passes.
    // True when the pool is idle.
    static bool WaitForIdle(std::chrono::milliseconds timeout);

    // While held, queued items wait (QueueUserWorkItem still answers true) and start when the
    // last hold is resumed. A stepped player holds the pool during each frame, so work queued in
    // a frame never finishes inside that same frame: what a frame sees of it does not depend on
    // how fast the machine is. Nobody may wait for a held item on the main thread.
    static void Hold();
    static void Resume();

    // Ends every worker's thread (a running item is let finish first) and refuses later work.
    static void Dispose();

private:
    class WorkThread;
    struct PoolState;
    static PoolState& Shared();
    // Retire check a worker runs after each item; false when the worker must end.
    static bool Release(WorkThread& worker);
};

} // namespace Corvane::Pools
