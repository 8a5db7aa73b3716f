#pragma once
// The host: owns the frame loop, the clocks, the scenes, the package, player preferences,
// routines, asynchronous operations and deferred destruction. One runtime is current at a time.
//
// A frame runs, in this order: advance the clocks; complete asynchronous work (main-thread
// queue, then operations); input; Start of components not started; fixed steps (each followed
// by routines waiting for a fixed step); Update; routines; LateUpdate; UI rebuild; render and
// immediate-mode GUI; end-of-frame routines; deferred destruction.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Event.h"
#include "engine/base/Ref.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/MainThreadQueue.h"
#include "engine/runtime/RoutineScheduler.h"
#include "engine/runtime/Time.h"

namespace Engine {

class Behaviour;
class Object;
class Package;
class PlayerPrefs;
class SceneManager;

struct RuntimeOptions {
    std::shared_ptr<Clock> clock;              // default: the real clock
    std::filesystem::path packagePath;         // empty: an empty package
    std::filesystem::path persistentDataPath;  // empty: a fresh temporary directory
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The current runtime; throws InvalidOperationException when there is none.
    static Runtime& Current();
    static Runtime* TryCurrent();
    // Unique over the process: state kept for one runtime is told apart from a later one's.
    std::uint64_t id() const { return m_id; }

    // One frame at the clock's present time.
    void Frame();
    // With a stepped clock: n frames, each advancing real time by dt seconds.
    void RunFrames(int n, double dt = 1.0 / 60.0);
    // The player's loop: frames paced to the target frame rate until Quit (or maxFrames > 0).
    void Run(std::int64_t maxFrames = 0);

    // Application events.
    void SetPaused(bool paused);
    void SetFocused(bool focused);
    // Calls every live component's OnApplicationQuit once and ends Run.
    void Quit();
    bool quitting() const { return m_quitDone; }

    TimeState& time() { return m_time; }
    const TimeState& time() const { return m_time; }
    Clock& clock() { return *m_clock; }
    // Real seconds since the runtime started, read from the clock now.
    double RealtimeNow() const { return m_clock->Now() - m_startRealtime; }
    ApplicationState& application() { return m_app; }
    MainThreadQueue& mainThread() { return m_mainThread; }
    RoutineScheduler& routines() { return m_routines; }
    SceneManager& scenes() { return *m_scenes; }
    Package& package() { return *m_package; }
    PlayerPrefs& prefs() { return *m_prefs; }

    // Tracks an operation until it completes at the completion point of a frame.
    void Track(Ref<AsyncOperation> operation);

    // Hooks of the later frame phases, for the subsystems that fill them.
    Event<>& onInput() { return m_onInput; }
    Event<>& onUIRebuild() { return m_onUIRebuild; }
    Event<>& onRender() { return m_onRender; }
    Event<>& onGUI() { return m_onGUI; }

    // Object bookkeeping, used by the object model.
    void QueueDestroy(Ref<Object> obj, double delaySeconds);
    void KeepUntilEndOfFrame(Ref<Object> obj);
    void Register(Behaviour* b);
    void Unregister(Behaviour* b);
    void QueueStart(Behaviour* b);
    void NotifySceneLoaded(int buildIndex);

    std::size_t liveBehaviourCount() const;

private:
    void Construct(RuntimeOptions options);
    void FrameWithDelta(double exactDelta);
    void AdvanceClocks(double exactDelta);
    void CompleteOperations();
    void RunStarts();
    void RunFixedSteps();
    void RunUpdates(int which);
    void RunDeferredDestruction();
    template <class Fn>
    void ForEachLive(Fn&& fn);

    std::shared_ptr<Clock> m_clock;
    TimeState m_time;
    double m_lastRealtime = 0;
    double m_startRealtime = 0;
    double m_fixedAccumulator = 0;
    ApplicationState m_app;
    MainThreadQueue m_mainThread;
    RoutineScheduler m_routines;
    std::unique_ptr<SceneManager> m_scenes;
    std::unique_ptr<Package> m_package;
    std::unique_ptr<PlayerPrefs> m_prefs;
    std::filesystem::path m_tempPersistent;

    std::vector<Behaviour*> m_behaviours;  // creation order
    std::vector<Behaviour*> m_startQueue;
    std::vector<Ref<AsyncOperation>> m_operations;
    struct Pending {
        Ref<Object> obj;
        double at;
    };
    std::vector<Pending> m_destroyQueue;
    std::vector<Ref<Object>> m_graveyard;
    bool m_quitDone = false;

    Event<> m_onInput, m_onUIRebuild, m_onRender, m_onGUI;
    Runtime* m_previous = nullptr;
    std::uint64_t m_id;
};

} // namespace Engine
