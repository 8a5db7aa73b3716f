// Drawing against LÖVE 11.4 in the same run: the same scenes in a 1280x720 frame with one
// 32x32 texture, ours built and (for the moving sprites) driven from Lua, LÖVE's from its own
// Lua loop (bench/love/draw). Both draw a fixed number of frames headless (SDL's offscreen
// driver on llvmpipe) and end every frame with glFinish, so a frame's time includes its
// rasterising; the figure is the median frame. The still sprites are the only scene that does
// not change between frames (ours then leaves the last frame's pixels as they are); the clear
// and the layers change colour every frame on both sides. The two run back to back, alternating which
// goes first, kRuns times each, in this process's CPU set (scripts/bench.sh pins it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "engine/render/GraphicsDisplay.h"
#include "engine/render/RenderHost.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"
#include "lua/bind/LuaEnv.h"

extern char** environ;

namespace {

using namespace CorvaneBench;

constexpr int kWidth = 1280, kHeight = 720;
// Timed frames of one run: a clear is short, the sprite and layer frames take ~100 ms on llvmpipe.
int Frames(const std::string& mode) { return mode == "clear" ? 300 : 40; }
constexpr int kWarmup = 10;    // frames before those (first uploads, caches)
constexpr int kRuns = 7;       // runs of each side (short ones: the machine is shared)

#ifndef CORVANE_BENCH_LOVE_DIR
#define CORVANE_BENCH_LOVE_DIR "bench/love"
#endif

// The scene, as a game script would build it: an orthographic camera with one world unit to a
// pixel, a 32x32 texture, and per mode 10,000 sprites, none, or ten full-screen layers.
constexpr const char* kScene = R"(
local W, H, N = 1280, 720, 10000
local camObject = GameObject('Main Camera')
camObject.tag = 'MainCamera'
camObject.transform.position = Vector3(W / 2, H / 2, -10)
cam = camObject:AddComponent('Camera')
cam.orthographic = true
cam.orthographicSize = H / 2
cam.clearFlags = CameraClearFlags.SolidColor
cam.backgroundColor = Color(0.1, 0.12, 0.2, 1)

local texture = Texture2D(32, 32, false)  -- no mipmaps, as LÖVE's image
for y = 0, 31 do
    for x = 0, 31 do
        local on = ((x // 8) + (y // 8)) % 2 == 0
        texture:SetPixel(x, y, Color(on and 1 or 0.2, 0.6, on and 0.2 or 1, 1))
    end
end
texture:Apply()
local sprite = Sprite.Create(texture, Rect(0, 0, 32, 32), Vector2(0, 0), 1)

local transforms, x, y, vx, vy = {}, {}, {}, {}, {}
if mode == 'moving' or mode == 'still' then
    math.randomseed(7)
    for i = 1, N do
        x[i], y[i] = math.random() * (W - 32), math.random() * (H - 32)
        vx[i], vy[i] = math.random() * 200 - 100, math.random() * 200 - 100
        local go = GameObject('Sprite')
        go.transform.position = Vector3(x[i], y[i], 0)
        go:AddComponent('SpriteRenderer').sprite = sprite
        transforms[i] = go.transform
    end
elseif mode == 'layers' then
    layers = {}
    for i = 1, 10 do
        local go = GameObject('Layer')
        go.transform.localScale = Vector3(W / 32, H / 32, 1)
        local r = go:AddComponent('SpriteRenderer')
        r.sprite = sprite
        r.color = Color(1, 1, 1, 0.5)
        r.sortingOrder = i
        layers[i] = r
    end
end

-- The clear and the layers change their colour a little every frame, as LÖVE's do: every
-- frame is drawn (a frame identical to the last is not).
local frame = 0
function Tint()
    frame = frame + 1
    local k = (frame % 10) / 100
    if mode == 'clear' then
        cam.backgroundColor = Color(0.1, 0.12 + k, 0.2, 1)
    else
        for i = 1, 10 do layers[i].color = Color(1, 1 - k, 1, 0.5) end
    end
end

function Step(dt)
    for i = 1, N do
        local nx, ny = x[i] + vx[i] * dt, y[i] + vy[i] * dt
        if nx < 0 or nx > W - 32 then vx[i] = -vx[i] end
        if ny < 0 or ny > H - 32 then vy[i] = -vy[i] end
        x[i], y[i] = nx, ny
        transforms[i].position = Vector3(nx, ny, 0)
    end
end
)";

struct RunResult {
    double msPerFrame = 0;
    double drawCalls = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run of LÖVE's program: its stdout read for the two figures.
std::optional<RunResult> RunLove(const std::string& mode, std::string& error) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string love = "love", dir = std::string(CORVANE_BENCH_LOVE_DIR) + "/draw", frames = std::to_string(Frames(mode));
    std::string m = mode;
    char* argv[] = {love.data(), dir.data(), m.data(), frames.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "love", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        error = "love could not be started";
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
        if (text.find("drawcalls") != std::string::npos && text.ends_with("\n")) break;  // the last line
    }
    close(out[0]);
    // The figures are in: a peer that does not go within seconds is stopped.
    int status = 0;
    const auto asked = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Seconds(asked) > 5) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = 0;  // it had answered
            break;
        }
        usleep(10000);
    }
    RunResult r;
    bool haveMs = false;
    std::istringstream lines(text);
    for (std::string key; lines >> key;) {
        if (key == "ms_per_frame") haveMs = static_cast<bool>(lines >> r.msPerFrame);
        else if (key == "drawcalls") lines >> r.drawCalls;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !haveMs) {
        error = "love " + mode + " failed: " + text;
        return std::nullopt;
    }
    return r;
}

struct OurScene {
    std::shared_ptr<Engine::SteppedClock> clock = std::make_shared<Engine::SteppedClock>();
    std::unique_ptr<Engine::Runtime> runtime;
    std::unique_ptr<Engine::Render::GraphicsDisplay> display;
    std::unique_ptr<Engine::Render::RenderHost> host;
    std::unique_ptr<Engine::Lua::LuaEnv> env;
    std::string step;  // the script's work of a frame
    int frames = 0;

    explicit OurScene(const std::string& mode) {
        runtime = std::make_unique<Engine::Runtime>(Engine::RuntimeOptions{.clock = clock});
        Engine::Render::DisplayOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.headless = true;
        display = std::make_unique<Engine::Render::GraphicsDisplay>(options);
        Engine::Screen::SetSize(kWidth, kHeight);
        host = std::make_unique<Engine::Render::RenderHost>(*runtime, *display);
        env = std::make_unique<Engine::Lua::LuaEnv>();
        env->SetGlobal("mode", mode);
        env->DoString(kScene, "render-bench");
        if (mode == "moving") step = "Step(1 / 60)";
        if (mode == "clear" || mode == "layers") step = "Tint()";
        frames = Frames(mode);
    }

    RunResult Run() {
        std::vector<double> times;
        times.reserve(static_cast<std::size_t>(frames));
        for (int f = 0; f < kWarmup + frames; ++f) {
            const auto start = Clock::now();
            if (!step.empty()) env->DoString(step, "step");
            runtime->RunFrames(1, 1.0 / 60.0);
            display->device().Finish();
            if (f >= kWarmup) times.push_back(Seconds(start) * 1e3);
        }
        return {Median(times), static_cast<double>(host->renderer().stats().drawCalls)};
    }
};

void DrawVsLove(benchmark::State& state, const std::string& mode) {
    if (!OnPath("love")) {
        state.SkipWithError("love (LÖVE 11.4) is not installed");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    OurScene ours(mode);
    std::vector<double> oursMs, loveMs;
    double oursCalls = 0, loveCalls = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            std::string error;
            std::optional<RunResult> peer;
            if (run % 2 == 1) peer = RunLove(mode, error);
            const RunResult o = ours.Run();
            if (run % 2 == 0) peer = RunLove(mode, error);
            if (!peer) {
                state.SkipWithError(error.c_str());
                return;
            }
            oursMs.push_back(o.msPerFrame);
            loveMs.push_back(peer->msPerFrame);
            oursCalls = o.drawCalls;
            loveCalls = peer->drawCalls;
        }
    }
    auto spread = [](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return (*hi - *lo) / Median(v) * 100.0;
    };
    const double o = Median(oursMs), p = Median(loveMs);
    state.counters["ours_ms"] = o;
    state.counters["love_ms"] = p;
    state.counters["ours_fps"] = 1000.0 / o;
    state.counters["love_fps"] = 1000.0 / p;
    state.counters["ours_min_ms"] = *std::min_element(oursMs.begin(), oursMs.end());
    state.counters["ours_max_ms"] = *std::max_element(oursMs.begin(), oursMs.end());
    state.counters["love_min_ms"] = *std::min_element(loveMs.begin(), loveMs.end());
    state.counters["love_max_ms"] = *std::max_element(loveMs.begin(), loveMs.end());
    state.counters["ours_spread_pct"] = spread(oursMs);
    state.counters["love_spread_pct"] = spread(loveMs);
    state.counters["ours_drawcalls"] = oursCalls;
    state.counters["love_drawcalls"] = loveCalls;
}

void BM_Draw10000MovingSprites(benchmark::State& state) { DrawVsLove(state, "moving"); }
void BM_Draw10000StillSprites(benchmark::State& state) { DrawVsLove(state, "still"); }
void BM_DrawClearOnly(benchmark::State& state) { DrawVsLove(state, "clear"); }
void BM_DrawTenFullScreenLayers(benchmark::State& state) { DrawVsLove(state, "layers"); }

BENCHMARK(BM_Draw10000MovingSprites)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Draw10000StillSprites)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DrawClearOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DrawTenFullScreenLayers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
