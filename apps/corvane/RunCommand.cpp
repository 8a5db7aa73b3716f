#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Commands.h"
#include "PlayerLog.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "engine/bundles/BundleIoPool.h"
#include "engine/native/NativeCalls.h"
#include "engine/net/NetworkThread.h"
#include "engine/render/DebugLines.h"
#include "engine/render/GraphicsDisplay.h"
#include "engine/render/RenderHost.h"
#include "engine/input/InputReplay.h"
#include "engine/log/Debug.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneManager.h"
#include "schedule/ThreadPool.h"

namespace CorvaneCli {

namespace {

struct RunOptions {
    std::string package;
    std::string data;
    std::string platform = "linux";
    bool headless = false;
    double fixedDt = 0;        // 0: real time
    std::int64_t maxFrames = 0;  // 0: no limit
    double maxSeconds = 0;     // 0: no limit
    std::vector<std::string> sets;
    std::string screen = "1280x720";  // the emulated device's screen in pixels
    std::string safeArea;            // x,y,w,h; empty: the whole screen
    float dpi = 0;                   // 0: the host's default
    std::string screenshot;
    std::int64_t atFrame = 0;        // 0: the last frame
    std::string capture;
    std::int64_t captureEvery = 1;
    bool debugOverlay = false;
    std::string input;        // a replay file
    std::string recordInput;  // where to write what happened
    std::vector<std::string> deprecatedUsed;  // "--old:--new" as given on the command line
};

// The default persistent-data directory and how the log names it: the variable, not its
// value, so that a run logs the same text on every machine.
struct DefaultData {
    std::filesystem::path path;
    std::string shown;
};

// Per user and per game: $XDG_DATA_HOME/corvane/GAME, else ~/.local/share/corvane/GAME.
DefaultData DefaultPersistentPath(const std::string& game) {
    const std::string leaf = "corvane/" + (game.empty() ? std::string("game") : game);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return {std::filesystem::path(xdg) / leaf, "$XDG_DATA_HOME/" + leaf};
    if (const char* home = std::getenv("HOME"); home && *home)
        return {std::filesystem::path(home) / ".local/share" / leaf, "~/.local/share/" + leaf};
    auto temp = std::filesystem::temp_directory_path() / leaf;
    return {temp, temp.string()};
}

std::pair<std::string, std::string> SplitSetting(const std::string& text) {
    auto eq = text.find('=');
    return {text.substr(0, eq), text.substr(eq + 1)};
}

// Settings given with --set replace the packaged ones before the first scene loads. The
// package hands out one Settings object per run, so the scripts' own Settings.Init keeps them.
void ApplySettingOverrides(const std::vector<std::string>& sets) {
    if (sets.empty()) return;
    Corvane::Settings::Init();
    const bool packaged = Engine::Resources::Load<Corvane::Settings>("Settings") != nullptr;
    if (!packaged)
        Engine::Debug::LogWarning(
            "settings: the package has no \"Settings\" resource; the values given with --set last only until "
            "the scripts call Settings.Init");
    for (const auto& text : sets) {
        auto [key, value] = SplitSetting(text);
        // The store has no "has key"; no packaged value is a lone control character.
        const std::string missing = "\x01";
        const bool existed = Corvane::Settings::GetString(key, missing) != missing;
        Corvane::Settings::Set(key, value);
        Engine::Debug::Log("settings: " + key + " = " + value + (existed ? " (overridden by --set)" : " (added by --set)"));
    }
}

enum class Ending { Scripts, FrameLimit, TimeLimit, Error };

struct Outcome {
    Ending ending = Ending::Scripts;
};

// Work handed to the bundle I/O workers or the framework's thread pool is finished before the
// next frame starts, so its completion lands in the same frame whatever the machine's speed.
// (Network transfers keep their real timing.)
void SettleWorkers(PlayerLog& log) {
    using namespace std::chrono_literals;
    constexpr auto kPatience = 30s;
    auto& io = Engine::BundleIoPool::Instance();
    // Either kind of work can queue the other: settled when the I/O pool is still idle after
    // the thread pool has gone idle.
    bool settled = false;
    while (!settled) {
        if (!Engine::NetworkThread::WaitForQuiet(kPatience) || !io.WaitForIdle(kPatience) ||
            !Corvane::Pools::ThreadPool::WaitForIdle(kPatience))
            break;
        settled = io.WaitForIdle(0ms);
    }
    log.ReleaseHeld();
    if (!settled) Engine::Debug::LogWarning("workers are still busy; the next frame does not wait for them");
}

// Stepped: each frame advances the clock by exactly fixedDt, as fast as the machine allows.
// The time limit is a number of frames, so it never depends on rounding of summed deltas.
Outcome RunStepped(Engine::Runtime& runtime, const RunOptions& o, PlayerLog& log) {
    std::int64_t limit = o.maxFrames;
    if (o.maxSeconds > 0) limit = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(o.maxSeconds / o.fixedDt - 1e-9)));
    const Ending atLimit = o.maxSeconds > 0 ? Ending::TimeLimit : Ending::FrameLimit;
    std::int64_t frames = 0;
    Outcome outcome;
    while (!runtime.application().quitRequested) {
        if (limit > 0 && frames >= limit) {
            outcome.ending = atLimit;
            break;
        }
        SettleWorkers(log);
        // Work the frame queues starts once the frame is over, so it never finishes inside it.
        Corvane::Pools::ThreadPool::Hold();
        runtime.RunFrames(1, o.fixedDt);
        Corvane::Pools::ThreadPool::Resume();
        ++frames;
    }
    runtime.Quit();
    SettleWorkers(log);
    return outcome;
}

// Real time: the host's own paced loop; the limits are checked at the end of every frame.
Outcome RunRealtime(Engine::Runtime& runtime, const RunOptions& o) {
    Outcome outcome;
    bool limited = false;
    std::int64_t frames = 0;
    Engine::Delegate<void()> check([&] {
        ++frames;
        if (runtime.application().quitRequested || limited) return;
        if ((o.maxFrames > 0 && frames >= o.maxFrames) || (o.maxSeconds > 0 && runtime.RealtimeNow() >= o.maxSeconds)) {
            limited = true;
            outcome.ending = o.maxSeconds > 0 ? Ending::TimeLimit : Ending::FrameLimit;
            Engine::Application::Quit();
        }
    });
    runtime.onGUI().Add(check);
    runtime.Run();
    runtime.onGUI().Remove(check);
    return outcome;
}

// "WxH" with both at least 1.
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1)
        return std::nullopt;
    return std::pair{w, h};
}

// "x,y,w,h" in pixels.
std::optional<std::array<float, 4>> ParseArea(const std::string& text) {
    std::array<float, 4> v{};
    char rest = 0;
    if (std::sscanf(text.c_str(), "%f,%f,%f,%f%c", &v[0], &v[1], &v[2], &v[3], &rest) != 4 || v[2] < 0 || v[3] < 0)
        return std::nullopt;
    return v;
}

// The window (or the offscreen surface) the frames go to. A machine without any GL still
// runs the game, without pictures.
struct Presentation {
    std::unique_ptr<Engine::Render::GraphicsDisplay> display;
    std::unique_ptr<Engine::Render::RenderHost> host;
    std::unique_ptr<Engine::InputRecorder> recorder;
};

Presentation OpenPresentation(Engine::Runtime& runtime, const RunOptions& o) {
    const auto size = *ParseSize(o.screen);
    Engine::Screen::SetSize(size.first, size.second);
    if (o.dpi > 0) Engine::Screen::SetDpi(o.dpi);
    if (auto area = ParseArea(o.safeArea)) Engine::Screen::SetSafeArea({(*area)[0], (*area)[1], (*area)[2], (*area)[3]});
    Presentation p;
    if (!o.input.empty()) {
        const auto events = Engine::ReadInputFile(o.input);
        Engine::QueueInputEvents(events);
        Engine::Debug::Log(fmt::format("input: {} events from {}", events.size(), o.input));
    }
    if (!o.recordInput.empty()) p.recorder = std::make_unique<Engine::InputRecorder>(o.recordInput);
    try {
        Engine::Render::DisplayOptions d;
        d.width = size.first;
        d.height = size.second;
        d.headless = o.headless;
        d.title = "Corvane";
        p.display = std::make_unique<Engine::Render::GraphicsDisplay>(d);
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("display: none (") + e.what() + "); frames are not drawn");
        return p;
    }
    Engine::Debug::Log(fmt::format("display: {}x{}, {}", size.first, size.second,
                                   p.display->headless() ? "headless" : "window"));
    p.host = std::make_unique<Engine::Render::RenderHost>(runtime, *p.display);
    if (!o.screenshot.empty()) p.host->SetScreenshot(o.screenshot, o.atFrame);
    if (!o.capture.empty()) p.host->SetCapture(o.capture, o.captureEvery);
    // A replayed run hears only its file.
    if (!o.input.empty()) p.host->set_acceptWindowInput(false);
    Engine::DebugLines::set_overlayEnabled(o.debugOverlay);
    return p;
}

std::string Summary(const Outcome& outcome, const Engine::Runtime& runtime, bool stepped, int exitCode) {
    const auto& t = runtime.time();
    const std::string after =
        fmt::format("after {} frames ({:.2f} s {} time)", t.frameCount, t.unscaledTime, stepped ? "game" : "real");
    switch (outcome.ending) {
        case Ending::Scripts: return fmt::format("corvane: quit by the scripts with code {} {}", exitCode, after);
        case Ending::FrameLimit: return "corvane: stopped at the frame limit " + after;
        case Ending::TimeLimit: return "corvane: stopped at the time limit " + after;
        case Ending::Error: return "corvane: stopped by an error " + after;
    }
    return "corvane: stopped " + after;
}

int Run(const RunOptions& o) {
    PlayerLog log;
    for (const auto& pair : o.deprecatedUsed) {
        auto colon = pair.find(':');
        Engine::Debug::LogWarning(pair.substr(0, colon) + " is deprecated; use " + pair.substr(colon + 1));
    }
    std::string game;
    try {
        game = Engine::Package::Open(o.package)->name();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
        log.WriteLine("corvane: did not start: the package could not be opened");
        return 2;
    }

    Engine::RuntimeOptions ro;
    const bool stepped = o.fixedDt > 0;
    log.set_holdOtherThreads(stepped);
    if (stepped) ro.clock = std::make_shared<Engine::SteppedClock>();
    ro.packagePath = o.package;
    std::string dataShown = o.data;
    if (o.data.empty()) {
        auto d = DefaultPersistentPath(game);
        ro.persistentDataPath = d.path;
        dataShown = d.shown;
    } else {
        ro.persistentDataPath = o.data;
    }
    ro.platform = *Engine::ParseRuntimePlatform(o.platform);

    std::unique_ptr<Engine::Runtime> runtime;
    try {
        runtime = std::make_unique<Engine::Runtime>(ro);
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
        log.WriteLine("corvane: did not start: the runtime could not be set up");
        return 2;
    }

    Engine::Debug::Log("package " + game + " (" + o.package + "), platform " +
                       Engine::RuntimePlatformName(ro.platform) + " (" + Corvane::Platform::platformName() + ")");
    Engine::Debug::Log("persistent data " + dataShown);
    // On the desktop nobody answers the game's native calls but these stand-ins.
    Engine::NativeCalls::RegisterDesktopStubs();
    Engine::Debug::Log(stepped ? fmt::format("clock: stepped, {} s a frame", o.fixedDt) : std::string("clock: real time"));

    Outcome outcome;
    Presentation presentation;
    try {
        presentation = OpenPresentation(*runtime, o);
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
        log.WriteLine("corvane: did not start: " + std::string(e.what()));
        return 2;
    }
    try {
        ApplySettingOverrides(o.sets);
        // As on a device: the first scene is loaded and the frames run; whatever is in that
        // scene (the launcher) boots the rest.
        auto& scenes = runtime->scenes();
        if (scenes.sceneCountInBuildSettings() > 0)
            scenes.LoadScene(0);
        else
            Engine::Debug::LogWarning("the package has no scenes; nothing will start");
        outcome = stepped ? RunStepped(*runtime, o, log) : RunRealtime(*runtime, o);
    } catch (const std::exception& e) {
        Engine::Debug::LogException(e);
        outcome.ending = Ending::Error;
    }
    const int exitCode = outcome.ending == Ending::Scripts ? runtime->application().exitCode
                         : outcome.ending == Ending::Error ? 1
                                                           : 0;
    const std::string summary = Summary(outcome, *runtime, stepped, exitCode);
    // The last screenshot is taken while the scene still exists; the display goes before the
    // runtime's objects do.
    presentation.host.reset();
    presentation.display.reset();
    presentation.recorder.reset();
    // Whatever the runtime's teardown logs comes before the summary, which stays the last line.
    runtime.reset();
    log.WriteLine(summary);
    return exitCode;
}

// CLI11's own range check prints the whole range of a double in its message.
const CLI::Validator kPositive(
    [](std::string& text) {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        return end != text.c_str() && *end == '\0' && std::isfinite(v) && v > 0 ? std::string()
                                                             : "expected a positive number, got '" + text + "'";
    },
    "POSITIVE");

} // namespace

void AddRunCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Run a game package as a device would, in a window or headless");
    run->add_option("package", o->package, "The package directory")->required()->check(CLI::ExistingDirectory);

    auto* data = run->add_option("--data", o->data,
                                 "The persistent-data directory (default: per user and game, "
                                 "$XDG_DATA_HOME/corvane/GAME or ~/.local/share/corvane/GAME)");
    run->add_option("--platform", o->platform,
                    "Platform to emulate: linux, android, ios, osx, windows, osx-editor, windows-editor, "
                    "linux-editor, other")
        ->check(CLI::Validator(
            [](std::string& text) {
                return Engine::ParseRuntimePlatform(text) ? std::string() : "unknown platform '" + text + "'";
            },
            "PLATFORM"));
    run->add_flag("--headless", o->headless,
                  "Draw offscreen, without a window (also the default when no display is reachable)");
    run->add_option("--screen", o->screen, "WxH: the emulated device's screen in pixels (default 1280x720)")
        ->check(CLI::Validator([](std::string& t) { return ParseSize(t) ? std::string() : "expected WxH, got '" + t + "'"; },
                               "WxH"));
    run->add_option("--safe-area", o->safeArea, "x,y,w,h: the screen's safe area in pixels from the bottom left")
        ->check(CLI::Validator(
            [](std::string& t) { return ParseArea(t) ? std::string() : "expected x,y,w,h, got '" + t + "'"; },
            "x,y,w,h"));
    run->add_option("--dpi", o->dpi, "The emulated screen's dots per inch")->check(kPositive);
    run->add_option("--screenshot", o->screenshot, "Write FILE.png of the frame --at-frame (default: the last frame)");
    run->add_option("--at-frame", o->atFrame, "The frame number --screenshot shows")->check(kPositive);
    run->add_option("--capture", o->capture, "Write every --capture-every-th frame as DIR/frame-NNNNNN.png");
    run->add_option("--capture-every", o->captureEvery, "With --capture: every N-th frame (default 1)")->check(kPositive);
    run->add_option("--input", o->input,
                    "Replay FILE: input events stamped by frame, one JSON object a line (see docs/player.md); "
                    "the window's own input is then ignored")
        ->check(CLI::ExistingFile);
    run->add_flag("--debug-overlay", o->debugOverlay, "Draw the scripts' Debug.DrawLine and Debug.DrawRay lines");
    run->add_option("--record-input", o->recordInput, "Write every input event of the run to FILE, replayable with --input");
    auto* fixedDt = run->add_option("--fixed-dt", o->fixedDt,
                                    "Step the clock by exactly SECONDS a frame, as fast as the machine allows "
                                    "(deterministic runs; default: real time)")
                        ->check(kPositive);
    auto* maxFrames =
        run->add_option("--max-frames", o->maxFrames, "Stop after N frames (default: run until the scripts quit)")
            ->check(kPositive);
    auto* maxSeconds = run->add_option("--max-seconds", o->maxSeconds,
                                       "Stop after S seconds: of the stepped clock with --fixed-dt, real seconds "
                                       "otherwise")
                           ->check(kPositive)
                           ->excludes(maxFrames);
    run->add_option("--set", o->sets,
                    "KEY=VALUE: replace (or add) a setting of the packaged \"Settings\" store for this run; "
                    "repeatable")
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](std::string& text) {
                auto eq = text.find('=');
                return eq == std::string::npos || eq == 0 ? "expected KEY=VALUE, got '" + text + "'" : std::string();
            },
            "KEY=VALUE"));

    // The earlier names, kept for scripts written against them.
    auto* persistent = run->add_option("--persistent", o->data, "Deprecated: --data")->excludes(data);
    auto* frames = run->add_option("--frames", o->maxFrames, "Deprecated: --max-frames")
                       ->check(kPositive)
                       ->excludes(maxFrames)
                       ->excludes(maxSeconds);
    auto* step = run->add_option("--step", o->fixedDt, "Deprecated: --fixed-dt")->check(kPositive)->excludes(fixedDt);
    const std::vector<std::pair<CLI::Option*, CLI::Option*>> aliases{
        {persistent, data}, {frames, maxFrames}, {step, fixedDt}};

    run->callback([o, aliases, &exitCode] {
        for (const auto& [old, current] : aliases)
            if (old->count() > 0) o->deprecatedUsed.push_back(old->get_name() + ":" + current->get_name());
        exitCode = Run(*o);
    });
}

} // namespace CorvaneCli
