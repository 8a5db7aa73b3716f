/*
 * Runs the game frame by frame: clocks, finished background work, input, behaviour callbacks,
 * routines, drawing and, last, queued destruction. FrameWithDelta fixes this order; Run drives it
 * in a paced loop and RunFrames with exact steps. Behaviours are kept as raw pointers in numbered
 * slots. Unregister only empties a slot and the end-of-frame cleanup closes the gaps, so index
 * loops keep working while components come and go. Runtimes can nest: each remembers the one that
 * was current before it, and its destructor restores or relinks that chain.
 */
#include "engine/runtime/Runtime.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <thread>

#include "engine/base/Exceptions.h"
#include "engine/input/Input.h"
#include "engine/log/Debug.h"
#include "engine/log/MainThreadLog.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/resources/Package.h"
#include "engine/scenes/SceneManager.h"

namespace Engine {

namespace {
Runtime* g_current = nullptr;
std::atomic<std::uint64_t> g_nextRuntimeId{1};


std::filesystem::path MakeTempDirectory() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "corvane-persistent-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so pattern then holds the path of
    // the directory it created.
    if (!mkdtemp(pattern.data())) throw IOException("cannot create a temporary directory");
    return pattern;
}
} // namespace

Runtime::Runtime(RuntimeOptions options) : m_routines(m_time), m_id(g_nextRuntimeId.fetch_add(1)) {
    try {
        Construct(std::move(options));
    } catch (...) {
        // No destructor runs for a runtime that failed to construct: its temporary directory
        // goes here, and it never became the current runtime.
        if (!m_tempPersistent.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_tempPersistent, ec);
        }
        throw;
    }
    // Current only once nothing can fail any more.
    m_previous = g_current;
    g_current = this;
}

void Runtime::Construct(RuntimeOptions options) {
    m_clock = options.clock ? options.clock : std::make_shared<RealClock>();
    // This reading is the origin of realtimeSinceStartup and the base of the first measured delta,
    // so time spent on the rest of construction counts towards the first frame.
    m_lastRealtime = m_clock->Now();
    m_startRealtime = m_lastRealtime;

    m_app.platform = options.platform;
    if (!options.packagePath.empty()) {
        m_package = Package::Open(options.packagePath);
    } else {
        m_package = std::make_unique<Package>();
    }
    m_app.dataPath = m_package->root().string();
    m_app.streamingAssetsPath = m_package->streamingAssetsPath().string();

    std::filesystem::path persistent = options.persistentDataPath;
    if (persistent.empty()) {
        // Set only for a directory made here. Both cleanup paths test this member, so a directory
        // given in the options is never removed.
        m_tempPersistent = MakeTempDirectory();
        persistent = m_tempPersistent;
    }
    std::filesystem::create_directories(persistent);
    m_app.persistentDataPath = std::filesystem::absolute(persistent).lexically_normal().string();
    // Normalising keeps a trailing slash, so "/data/save/" is cut to "/data/save"; the size test
    // leaves the root "/" as it is.
    while (m_app.persistentDataPath.size() > 1 && m_app.persistentDataPath.back() == '/')
        m_app.persistentDataPath.pop_back();

    m_prefs = std::make_unique<PlayerPrefs>(std::filesystem::path(m_app.persistentDataPath) / "PlayerPrefs.json");
    m_scenes = std::make_unique<SceneManager>(*this);
}

Runtime::~Runtime() {
    // Every scene object goes away in order: their components see OnDisable and OnDestroy.
    m_scenes->DestroyEverything();
    m_routines.StopEverything();
    // A behaviour that is still owned elsewhere can outlive the runtime, so its pointer back is
    // cleared before the list goes.
    for (Behaviour* b : m_behaviours)
        if (b) b->m_runtime = nullptr;
    m_behaviours.clear();
    m_startQueue.clear();
    m_destroyQueue.clear();
    m_graveyard.clear();
    m_operations.clear();
    m_scenes.reset();
    // Saved after the scenes are torn down, so preferences set in OnDisable or OnDestroy are
    // included, and before a temporary directory is removed.
    if (m_prefs) m_prefs->Save();
    // Runtimes usually end in the reverse order of their start; one that ends earlier is taken
    // out of the chain of previous runtimes, so that none is left pointing at it.
    if (g_current == this) {
        g_current = m_previous;
    } else {
        // With A, B and C started in that order, ending B first finds C and makes A its previous
        // runtime.
        for (Runtime* r = g_current; r; r = r->m_previous) {
            if (r->m_previous == this) {
                r->m_previous = m_previous;
                break;
            }
        }
    }
    if (!m_tempPersistent.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_tempPersistent, ec);
    }
}

Runtime& Runtime::Current() {
    if (!g_current) throw InvalidOperationException("no runtime is running");
    return *g_current;
}

Runtime* Runtime::TryCurrent() { return g_current; }

void Runtime::Register(Behaviour* b) {
    // The slot is the index in m_behaviours, which lets Unregister find the entry without a
    // search. It has to be renumbered whenever the list is compacted.
    b->m_slot = m_behaviours.size();
    m_behaviours.push_back(b);
}

void Runtime::Unregister(Behaviour* b) {
    // The entry is emptied, not erased, because a loop over the list may be running and the other
    // slots must stay valid. Comparing the pointer keeps a stale slot number from clearing another
    // behaviour's entry.
    if (b->m_slot < m_behaviours.size() && m_behaviours[b->m_slot] == b) m_behaviours[b->m_slot] = nullptr;
    std::replace(m_startQueue.begin(), m_startQueue.end(), b, static_cast<Behaviour*>(nullptr));
}

void Runtime::QueueStart(Behaviour* b) { m_startQueue.push_back(b); }

void Runtime::QueueDestroy(Ref<Object> obj, double delaySeconds) {
    // Without a positive delay the object is due at the next cleanup whatever the time is. A delay
    // of 2 queued at time 10 is due at 12 in game time, so it does not run down while the time
    // scale is 0.
    double at = delaySeconds > 0 ? m_time.time + delaySeconds : -std::numeric_limits<double>::infinity();
    m_destroyQueue.push_back(Pending{std::move(obj), at});
}

// The extra reference keeps the object's memory valid for raw pointers still in use during the
// frame; the cleanup drops it after the lists are compacted.
void Runtime::KeepUntilEndOfFrame(Ref<Object> obj) { m_graveyard.push_back(std::move(obj)); }

void Runtime::Track(Ref<AsyncOperation> operation) {
    if (operation) m_operations.push_back(std::move(operation));
}

template <class Fn>
void Runtime::ForEachLive(Fn&& fn) {
    // The count is taken first, so behaviours registered by a callback are left out of this round.
    const std::size_t n = m_behaviours.size();
    for (std::size_t i = 0; i < n && i < m_behaviours.size(); ++i) {
        Behaviour* b = m_behaviours[i];
        if (b && b->m_live && !b->IsDestroyed()) Guarded([&] { fn(*b); });
    }
}

std::size_t Runtime::liveBehaviourCount() const {
    return static_cast<std::size_t>(std::count_if(m_behaviours.begin(), m_behaviours.end(),
                                                  [](Behaviour* b) { return b && b->m_live && !b->IsDestroyed(); }));
}

void Runtime::NotifySceneLoaded(int buildIndex) {
    ForEachLive([&](Behaviour& b) { b.OnSceneLoaded(buildIndex); });
}

void Runtime::SetPaused(bool paused) {
    if (m_app.paused == paused) return;
    m_app.paused = paused;
    ForEachLive([&](Behaviour& b) { b.OnApplicationPause(paused); });
}

void Runtime::SetFocused(bool focused) {
    if (m_app.focused == focused) return;
    m_app.focused = focused;
    ForEachLive([&](Behaviour& b) { b.OnApplicationFocus(focused); });
}

void Runtime::Quit() {
    // Set ahead of the check, so a repeated call still ends Run, while OnApplicationQuit goes out
    // just once: at the first call, not after the frame.
    m_app.quitRequested = true;
    if (m_quitDone) return;
    m_quitDone = true;
    ForEachLive([&](Behaviour& b) { b.OnApplicationQuit(); });
}

void Runtime::AdvanceClocks(double exactDelta) {
    double now = m_clock->Now();
    // A stepped frame knows its delta exactly; differences of clock readings carry rounding.
    double real = exactDelta >= 0 ? exactDelta : std::max(0.0, now - m_lastRealtime);
    m_lastRealtime = now;
    ++m_time.frameCount;
    m_time.realtimeSinceStartup = now - m_startRealtime;
    m_time.unscaledDeltaTime = real;
    m_time.unscaledTime += real;
    // The cap limits how much game time one long frame adds. With a maximum of 0.1 and a time
    // scale of 0.5, a stall of 2 s gives a deltaTime of 0.05, while unscaledTime still grows by 2.
    m_time.deltaTime = std::min(real, m_time.maximumDeltaTime) * m_time.timeScale;
    m_time.time += m_time.deltaTime;
}

void Runtime::CompleteOperations() {
    // Drained before the polling below, so an operation that posted work finishes is completed in
    // the same frame.
    m_mainThread.Drain();
    MainThreadLog::Deliver();
    if (m_operations.empty()) return;
    // Listeners may track new operations, which would upset a loop over m_operations itself. The
    // copy also keeps the operations alive while finished holds raw pointers to them.
    auto snapshot = m_operations;
    std::vector<AsyncOperation*> finished;
    for (const auto& op : snapshot) {
        bool done = false;
        Guarded([&] { done = op->Poll(); });
        if (done) {
            finished.push_back(op.get());
            op->Complete();
        }
    }
    if (!finished.empty())
        m_operations.erase(std::remove_if(m_operations.begin(), m_operations.end(),
                                          [&](const auto& op) {
                                              return std::find(finished.begin(), finished.end(), op.get()) !=
                                                     finished.end();
                                          }),
                           m_operations.end());
}

void Runtime::RunStarts() {
    // Repeats until nothing is queued, so a behaviour queued by another's Start is started in this
    // frame too, before updates run.
    while (!m_startQueue.empty()) {
        std::vector<Behaviour*> queue;
        queue.swap(m_startQueue);
        for (Behaviour* b : queue) {
            if (!b) continue;
            b->m_startQueued = false;
            if (b->IsDestroyed() || b->m_started || !b->m_live) continue;
            // Set before the call, so a Start that throws is not tried again and the behaviour
            // still gets its updates.
            b->m_started = true;
            Guarded([&] { b->Start(); });
        }
    }
}

void Runtime::RunFixedSteps() {
    // The remainder carries over: with a step of 0.02, a delta of 0.05 runs two steps and leaves
    // about 0.01 for the next frame. Since the delta is scaled and capped, a long stall does not
    // bring a flood of steps.
    m_fixedAccumulator += m_time.deltaTime;
    // Read once, so a change made during a step applies from the next frame.
    const double step = m_time.fixedDeltaTime;
    if (step <= 0) return;
    while (m_fixedAccumulator >= step) {
        m_fixedAccumulator -= step;
        m_time.fixedTime += step;
        ++m_time.fixedStepCount;
        m_time.inFixedStep = true;
        RunUpdates(2);
        // Cleared before routines resume, so code after a WaitForFixedUpdate runs with inFixedStep
        // false.
        m_time.inFixedStep = false;
        m_routines.ResumeAfterFixedStep();
    }
}

void Runtime::RunUpdates(int which) {
    const std::size_t n = m_behaviours.size();  // components added now wait for their Start
    for (std::size_t i = 0; i < n && i < m_behaviours.size(); ++i) {
        Behaviour* b = m_behaviours[i];
        if (!b || !b->m_started || !b->m_live || b->IsDestroyed()) continue;
        Guarded([&] {
            switch (which) {
                case 0: b->Update(); break;
                case 1: b->LateUpdate(); break;
                default: b->FixedUpdate(); break;
            }
        });
    }
}

void Runtime::RunDeferredDestruction() {
    // Destroying an object may queue others, which the next pass takes. After eight passes the
    // rest waits for the next frame, so a chain that keeps queuing cannot hang this one.
    for (int pass = 0; pass < 8 && !m_destroyQueue.empty(); ++pass) {
        std::vector<Pending> due;
        // Entries not yet due go to the front, and both groups keep their queue order. The due
        // ones leave the queue before any is destroyed, so destruction can add entries to it.
        auto it = std::stable_partition(m_destroyQueue.begin(), m_destroyQueue.end(),
                                        [&](const Pending& p) { return p.at > m_time.time; });
        due.assign(std::make_move_iterator(it), std::make_move_iterator(m_destroyQueue.end()));
        m_destroyQueue.erase(it, m_destroyQueue.end());
        if (due.empty()) break;
        for (auto& p : due) {
            p.obj->m_destroyQueued = false;
            Object::DestroyImmediate(p.obj);
        }
    }
    // Raw lists first, then the memory they pointed to.
    m_behaviours.erase(std::remove_if(m_behaviours.begin(), m_behaviours.end(),
                                      [](Behaviour* b) { return b == nullptr || b->IsDestroyed(); }),
                       m_behaviours.end());
    // Removal has shifted the entries; with an old slot number Unregister would miss its entry and
    // leave a dangling pointer in the list.
    for (std::size_t i = 0; i < m_behaviours.size(); ++i) m_behaviours[i]->m_slot = i;
    m_startQueue.erase(std::remove_if(m_startQueue.begin(), m_startQueue.end(),
                                      [](Behaviour* b) { return b == nullptr || b->IsDestroyed(); }),
                       m_startQueue.end());
    m_routines.Compact();
    m_graveyard.clear();
}

// A negative delta tells AdvanceClocks to measure the time from the clock.
void Runtime::Frame() { FrameWithDelta(-1); }

// Later steps rely on earlier ones: Start comes before a behaviour's first update, LateUpdate sees
// what Update and the resumed routines did, and drawing sees the result of both. Destruction is
// last, so objects queued during the frame stay usable until it ends.
void Runtime::FrameWithDelta(double exactDelta) {
    AdvanceClocks(exactDelta);
    CompleteOperations();
    // Sources queue their events (the window, a replay), then the frame's input takes effect.
    Guarded([&] { m_onInput.Invoke(); });
    Guarded([&] { Input::Update(m_time.frameCount, m_time.realtimeSinceStartup); });
    RunStarts();
    RunFixedSteps();
    RunUpdates(0);
    m_routines.ResumeAfterUpdate();
    RunUpdates(1);
    Guarded([&] { m_onUIRebuild.Invoke(); });
    Guarded([&] { m_onRender.Invoke(); });
    Guarded([&] { m_onGUI.Invoke(); });
    m_routines.ResumeAtEndOfFrame();
    RunDeferredDestruction();
}

void Runtime::RunFrames(int n, double dt) {
    auto* stepped = dynamic_cast<SteppedClock*>(m_clock.get());
    if (!stepped) throw InvalidOperationException("RunFrames needs a stepped clock");
    for (int i = 0; i < n; ++i) {
        // The clock moves by the same dt the frame is given, so realtimeSinceStartup and
        // unscaledTime advance together.
        stepped->Advance(dt);
        FrameWithDelta(dt);
    }
}

void Runtime::Run(std::int64_t maxFrames) {
    std::int64_t frames = 0;
    // A limit of zero or less means no limit. Suspended rounds are not counted as frames.
    while (!m_app.quitRequested && (maxFrames <= 0 || frames < maxFrames)) {
        double start = m_clock->Now();
        bool suspended = (m_app.paused || !m_app.focused) && !m_app.runInBackground;
        if (!suspended) {
            Frame();
            ++frames;
        }
        int fps = m_app.targetFrameRate > 0 ? m_app.targetFrameRate : (Application::isMobilePlatform() ? 30 : 60);
        // While suspended no frame runs, but the loop still comes round about every 50 ms to look
        // at the state again.
        double budget = suspended ? 0.05 : 1.0 / fps;
        if (!m_clock->IsStepped()) {
            // At 60 frames per second the budget is about 16.7 ms, so a frame that took 10 ms
            // sleeps for some 6.7 ms; one that overran does not sleep.
            double left = budget - (m_clock->Now() - start);
            if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
        } else if (auto* stepped = dynamic_cast<SteppedClock*>(m_clock.get())) {
            // A stepped clock does not move by itself, so it is advanced by the whole budget,
            // which the next Frame then measures as its delta.
            stepped->Advance(budget);
        }
    }
    // Also reached when the frame limit ends the loop; if the game asked to quit itself, the
    // callbacks are not sent again.
    Quit();
}

} // namespace Engine
