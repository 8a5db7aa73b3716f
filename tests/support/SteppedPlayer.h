#pragma once
// A runtime on a stepped clock: tests advance frames with a chosen delta, real time included.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/runtime/Runtime.h"
#include "support/TempDir.h"

namespace CorvaneTest {

struct SteppedPlayerOptions {
    std::filesystem::path packagePath;        // empty: an empty package
    std::filesystem::path persistentDataPath; // empty: a temporary directory
    Engine::RuntimePlatform platform = Engine::RuntimePlatform::LinuxPlayer;
    double maximumDeltaTime = 1.0 / 3.0;
};

class SteppedPlayer {
public:
    explicit SteppedPlayer(SteppedPlayerOptions options = {}) {
        m_clock = std::make_shared<Engine::SteppedClock>();
        Engine::RuntimeOptions ro;
        ro.clock = m_clock;
        ro.packagePath = options.packagePath;
        ro.persistentDataPath = options.persistentDataPath;
        ro.platform = options.platform;
        m_runtime = std::make_unique<Engine::Runtime>(ro);
        m_runtime->time().maximumDeltaTime = options.maximumDeltaTime;
    }

    Engine::Runtime& runtime() { return *m_runtime; }
    Engine::Runtime* operator->() { return m_runtime.get(); }
    Engine::SteppedClock& clock() { return *m_clock; }

    void RunFrames(int n, double dt = 1.0 / 60.0) { m_runtime->RunFrames(n, dt); }
    void Frame(double dt = 1.0 / 60.0) { m_runtime->RunFrames(1, dt); }

    // Steps frames until `done()` holds (at most maxFrames). Work that leaves the main thread
    // (bundle files, downloads) gets a little real time between frames; nothing is timed.
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 3000, double dt = 1.0 / 60.0) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            Frame(dt);
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }

    // Ends the runtime now (as when the application ends).
    void Shutdown() { m_runtime.reset(); }

private:
    std::shared_ptr<Engine::SteppedClock> m_clock;
    std::unique_ptr<Engine::Runtime> m_runtime;
};

} // namespace CorvaneTest
