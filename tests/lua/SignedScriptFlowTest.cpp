// A game's signed scripts, packed into the "luascripts" bundle, drive the framework through the
// exports: the update flow hands over to the main script on a timer, and the main script sets
// timers, loads an asset, subscribes and unsubscribes a listener, and reports back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "assets/AssetService.h"
#include "core/App.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneManager.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaEnv.h"
#include "schedule/ScheduleService.h"
#include "support/LogCapture.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::Service::AssetService;
using Corvane::Service::ScheduleService;
using LuaFramework::LuaManager;

namespace {

const char* kUpdateFlow = R"(
flowFrames = 0
function OnUpdate() flowFrames = flowFrames + 1 end
flowOwner = {}
-- half a second of game time later the content is "up to date": hand over to the main script
ScheduleService.Time(flowOwner, 0.5, false, function() LuaManager.StartMain() end)
)";

const char* kMain = R"(
report = {}
local function note(s) report[#report + 1] = s end
local seconds = 0
local owner = {}

local function heard(scene) note('heard') end
local function alsoHeard(scene) note('also heard') end

function Main()
    note('main after ' .. flowFrames .. ' flow frames')
    ScheduleService.Loop(owner, 1.0, 3, false, false, function() seconds = seconds + 1 end)
    ScheduleService.Time(owner, 10.0, false, function() note('never') end)
    AssetService.LoadAsset('data', 'greeting', function(asset) note('asset ' .. asset.text) end)
    SceneManager.sceneLoaded:Add(heard)
    SceneManager.sceneLoaded:Add(alsoHeard)
    SceneManager.sceneLoaded:Remove(heard)
end

function OnUpdate()
    if seconds == 3 and not reported then
        reported = true
        ScheduleService.Abort(owner)   -- the 10 s timer goes with its owner
        note('three seconds')
    end
end
)";

class SignedScriptFlow : public ::testing::Test {
protected:
    void SetUp() override {
        LuaFramework::LuaFileLoader::Instance()->Dispose();
        LuaFramework::LuaFileLoader::set_beZip(false);
        CorvaneTest::ScriptFixture::PackPackage(package.path(),
                                                {{"Basic/UpdateFlow.lua", kUpdateFlow}, {"Basic/Main.lua", kMain}},
                                                {{"Data/greeting.txt", "hello"}});
        player = std::make_unique<CorvaneTest::SteppedPlayer>(
            CorvaneTest::SteppedPlayerOptions{.packagePath = package.path(), .persistentDataPath = persistent.path()});
        // The service host: schedules advance with the frames, the asset service boots last.
        bool booted = false;
        Corvane::App::Startup([&] { booted = true; });
        ASSERT_TRUE(RunUntil([&] { return booted; }));
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        ASSERT_TRUE(RunUntil([&] { return registered; }));
    }
    void TearDown() override {
        player.reset();
        ScheduleService::Dispose();
        LuaFramework::LuaFileLoader::Instance()->Dispose();
    }

    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames = 3000) {
        return player->RunUntil(pred, maxFrames);
    }

    std::string Report() {
        return LuaManager::instance()->luaenv()->Evaluate("return table.concat(report or {}, '; ')").AsString();
    }

    CorvaneTest::TempDir package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

TEST_F(SignedScriptFlow, UpdateFlowHandsOverToMainWhichDrivesTheServices) {
    LuaManager::Init();
    bool flowStarted = false;
    LuaManager::UpdateFlow([&] { flowStarted = true; });
    ASSERT_TRUE(RunUntil([&] { return flowStarted; }));
    CorvaneTest::LogCapture log;
    ASSERT_TRUE(RunUntil([&] { return Report().find("asset hello") != std::string::npos; }))
        << Report() << "\n" << [&] { std::string all; for (auto& m : log.Messages()) all += m + "\n"; return all; }();
    EXPECT_TRUE(Report().starts_with("main after ")) << Report();
    EXPECT_GE(LuaManager::instance()->luaenv()->GetGlobal("flowFrames").AsInteger(), 25);  // about 0.5 s at 60 fps

    // Three one-second loops, then the owner's schedules are aborted.
    ASSERT_TRUE(RunUntil([&] { return Report().find("three seconds") != std::string::npos; }, 400));
    player->RunFrames(700);  // past the 10 s timer, which went with its owner
    EXPECT_EQ(Report().find("never"), std::string::npos);

    // The listener removed by the same function hears nothing.
    player->runtime().scenes().sceneLoaded().Invoke(nullptr, Engine::LoadSceneMode::Additive);
    const std::string report = Report();
    EXPECT_NE(report.find("also heard"), std::string::npos) << report;
    EXPECT_EQ(report.find("; heard"), std::string::npos) << report;
}

} // namespace
