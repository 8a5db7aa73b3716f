#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Commands.h"
#include "core/App.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "engine/log/Debug.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneManager.h"

namespace CorvaneCli {

namespace {

struct RunOptions {
    std::string package;
    std::string persistent;
    std::string platform = "linux";
    long long frames = 0;
    double step = 0;
};

// Per user and per game: $XDG_DATA_HOME/corvane/GAME, else ~/.local/share/corvane/GAME.
std::filesystem::path DefaultPersistentPath(const std::string& game) {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "corvane" / (game.empty() ? "game" : game);
}

int Run(const RunOptions& o) {
    auto platform = Engine::ParseRuntimePlatform(o.platform);
    if (!platform) {
        Engine::Debug::LogError("unknown platform '" + o.platform + "'");
        return 2;
    }
    std::string game;
    try {
        game = Engine::Package::Open(o.package)->name();
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
        return 2;
    }

    Engine::RuntimeOptions ro;
    if (o.step > 0) ro.clock = std::make_shared<Engine::SteppedClock>();
    ro.packagePath = o.package;
    ro.persistentDataPath = o.persistent.empty() ? DefaultPersistentPath(game) : std::filesystem::path(o.persistent);
    ro.platform = *platform;
    Engine::Runtime runtime(ro);

    Engine::Debug::Log("platform " + Corvane::Platform::platformName() + ", package " + Engine::Application::dataPath());
    Engine::Debug::Log("persistent data " + Corvane::Platform::persistentDataPath());

    auto& scenes = runtime.scenes();
    if (scenes.sceneCountInBuildSettings() > 0) scenes.LoadScene(0);

    Corvane::Settings::Init();
    Engine::Debug::Log("settings: channel " + Corvane::Settings::GetString("channel", "(none)"));
    Corvane::App::Startup([] { Engine::Debug::Log("boot continuation reached"); });
    Engine::Debug::Log(Corvane::App::inst() ? "service host started" : "service host did not start");

    if (o.step > 0) {
        long long frames = o.frames > 0 ? o.frames : 1;
        runtime.RunFrames(static_cast<int>(frames), o.step);
        runtime.Quit();
    } else {
        runtime.Run(o.frames);
    }
    Engine::Debug::Log("stopped after " + std::to_string(runtime.time().frameCount) + " frames");
    return 0;
}

} // namespace

void AddRunCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* run = app.add_subcommand("run", "Run a game package");
    run->add_option("package", options->package, "The package directory")->required()->check(CLI::ExistingDirectory);
    run->add_option("--persistent", options->persistent,
                    "The persistent-data directory (default: per user and game under XDG_DATA_HOME)");
    run->add_option("--platform", options->platform,
                    "Platform to emulate: linux, android, ios, osx, windows, osx-editor, windows-editor, "
                    "linux-editor, other");
    run->add_option("--frames", options->frames, "Stop after this many frames (default: run until the game quits)");
    run->add_option("--step", options->step, "Advance a stepped clock by this many seconds a frame instead of real time");
    run->callback([options, &exitCode] { exitCode = Run(*options); });
}

} // namespace CorvaneCli
