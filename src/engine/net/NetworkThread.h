#pragma once
// The one thread that drives every web transfer of the process on a libcurl multi handle.
// The main thread hands it work through these calls and never waits for the network.
#include <chrono>
#include <memory>

namespace Engine {

class WebTransfer;

class NetworkThread {
public:
    // Each call queues a command and wakes the thread; they return at once. After the
    // thread has shut down (the end of the process) they do nothing.
    static void Start(std::shared_ptr<WebTransfer> transfer);
    static void Cancel(std::shared_ptr<WebTransfer> transfer);
    static void Resume(std::shared_ptr<WebTransfer> transfer);

    // Blocks until the network has nothing left to do on its own: no command queued and every
    // transfer finished or paused waiting for the main thread to take its data; false when the
    // timeout passes first. A stepped player waits here before each frame, so an answer that
    // has arrived is delivered at the same frame on every run.
    static bool WaitForQuiet(std::chrono::milliseconds timeout);
};

} // namespace Engine
