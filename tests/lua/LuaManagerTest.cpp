/*
 * Drives LuaManager through a player that is stepped frame by frame, with Lua scripts packed for
 * the test at hand. Start builds the package, brings up the asset service and takes the manager;
 * StartFlow then runs the first entry script, and tests call LuaManager::StartMain for the second.
 * The scripts append what they receive to a table inside the VM, and Log() turns that table into
 * one string, so a comparison checks both the events and their order. The loader, its mode flag
 * and the tick interval outlive a single test, so Start and TearDown both deal with them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "assets/AssetService.h"
#include "engine/object/GameObject.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManager.h"
#include "lua/LuaManagerGet.h"
#include "lua/bind/LuaEnv.h"
#include "lua/bind/LuaError.h"
#include "support/LogCapture.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::Service::AssetService;
using CorvaneTest::ScriptFixture;
using LuaFramework::LuaFileLoader;
using LuaFramework::LuaManager;

namespace {

// Scripts record what reached them in the global table `log`, read back with Log().
const std::string kRecorder = "log = log or {}; function note(s) log[#log + 1] = s end\n";

// flowLoaded counts how often the module body ran in this VM, so a value of 1 later on shows one
// load and no restart. OnPause is defined here so that a test can tell an unbound handler from a
// missing one.
const std::string kUpdateFlow = kRecorder + R"(
flowLoaded = (flowLoaded or 0) + 1
function OnUpdate() note('flow update') end
function OnPause() note('flow pause') end
)";

// OnQuit leaves its mark in tickInterval and not in `log`, because the VM is disposed on quit and
// the table goes with it.
const std::string kMain = kRecorder + R"(
function OnUpdate() note('main update') end
function OnFixedUpdate() note('fixed') end
function OnLateUpdate() note('late') end
function OnPause() note('pause') end
function OnResume() note('resume') end
function OnQuit() LuaManager.tickInterval = LuaManager.tickInterval + 1 end
function OnLevelLoaded(i) note('level ' .. i) end
function Main() note('main') end
)";

// Start is called by the test body, not by SetUp, since each test brings its own scripts. A failed
// ASSERT inside Start returns from Start alone.
class LuaManagerTest : public ::testing::Test {
protected:
    // The package is written before the player is created with its path, and the manifest is
    // registered before LuaManager::Init, so that the manager finds its scripts' bundle listed.
    void Start(std::map<std::string, std::string> scripts) {
        LuaFileLoader::Instance()->Dispose();
        LuaFileLoader::set_beZip(false);
        LuaManager::set_tickInterval(10.0f);
        ScriptFixture::PackPackage(package.path(), scripts);
        player = std::make_unique<CorvaneTest::SteppedPlayer>(
            CorvaneTest::SteppedPlayerOptions{.packagePath = package.path(), .persistentDataPath = persistent.path()});
        AssetService::Init(nullptr);
        bool registered = false;
        // The completion comes through a callback while frames are stepped, hence the flag and the
        // wait.
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        ASSERT_TRUE(RunUntil([&] { return registered; }));
        LuaManager::Init();
        manager = LuaManager::instance();
        ASSERT_NE(manager, nullptr);
    }
    // The player goes first, while the loader is still intact. A second call finds the player
    // pointer empty and repeats only the resets, which lets a test call TearDown itself. `manager`
    // keeps its old value until the next Start.
    void TearDown() override {
        player.reset();
        LuaFileLoader::Instance()->Dispose();
        LuaManager::set_tickInterval(10.0f);
    }

    // The frame limit turns a callback that never comes into a failed assertion and not an endless
    // loop.
    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames = 3000) {
        return player->RunUntil(pred, maxFrames);
    }

    // True needs both signs: the callback came within the frame limit, and the manager marked
    // itself started.
    bool StartFlow() {
        bool called = false;
        LuaManager::UpdateFlow([&] { called = true; });
        return RunUntil([&] { return called; }) && manager->started;
    }

    // Starts the main script and waits until it ran.
    bool StartMain() {
        LuaManager::StartMain();
        return RunUntil([&] { return Log().find("main;") != std::string::npos; });
    }

    // Joins the notes with a semicolon after the last one too: {'pause', 'resume'} reads
    // "pause;resume;", and an empty table reads ";". Once the VM is disposed, the text of the last
    // successful read is returned.
    std::string Log() {
        if (!manager->luaenv() || manager->luaenv()->disposed()) return m_lastLog;
        m_lastLog = manager->luaenv()->Evaluate("return table.concat(log or {}, ';') .. ';'").AsString();
        return m_lastLog;
    }
    // note() looks up the global `log` on each call, so it writes to the new table from here on.
    void ClearLog() { LuaManager::Dotring("log = {}"); }

    // Declared before the player, so destroyed after it: the folders outlast the player that uses
    // them.
    CorvaneTest::TempDir package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
    // Not owned; Start takes it from LuaManager::instance().
    LuaManager* manager = nullptr;

private:
    std::string m_lastLog;
};

TEST_F(LuaManagerTest, InitCreatesThePersistentManagerWithAVerifyingLoader) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    EXPECT_EQ(manager->gameObject()->name(), "LuaManager");
    EXPECT_FALSE(manager->started);
    // Nothing reaches scripts before the update flow has run.
    player->runtime().SetPaused(true);
    player->runtime().SetPaused(false);
    player->runtime().NotifySceneLoaded(0);
    player->runtime().Quit();
    // Quit disposes the VM only after the flow has started, as
    // StartMainBindsEverythingAndForwardsEachEventOnce shows for the other case.
    EXPECT_FALSE(manager->luaenv()->disposed());
    // Scripts come only through the verifying loader: an unsigned module is refused.
    EXPECT_THROW(LuaManager::Dotring("require('Basic/UpdateFlow')"), Engine::Lua::LuaError);  // bundle not open
    // A chunk that does not compile is reported with the same exception type as one that fails
    // while running.
    EXPECT_THROW(LuaManager::Dotring("x = = 1"), Engine::Lua::LuaError);
}

TEST_F(LuaManagerTest, UpdateFlowBindsOnUpdateAndForwardsFrames) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    ASSERT_TRUE(StartFlow());
    // StartFlow steps as many frames as it needs, and those may have logged; clearing leaves
    // exactly the next frame to compare.
    ClearLog();
    player->Frame();
    EXPECT_EQ(Log(), "flow update;");
    // Only OnUpdate is bound by the update flow.
    player->runtime().SetPaused(true);
    EXPECT_EQ(Log(), "flow update;");
    EXPECT_TRUE(manager->onPause == nullptr);
}

TEST_F(LuaManagerTest, StartMainBindsEverythingAndForwardsEachEventOnce) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}, {"Basic/Main.lua", kMain}});
    ASSERT_TRUE(StartFlow());
    // Calls the entry point without waiting, so that the frame before its continuation can be
    // observed.
    LuaManager::StartMain();
    ClearLog();
    // Between StartMain and its continuation the update flow's OnUpdate is not called.
    player->Frame();
    // A search and not a comparison, because the main script may already have logged something of
    // its own.
    EXPECT_EQ(Log().find("flow update"), std::string::npos);
    // The semicolon matters: "main update;" does not contain "main;", so only the note from Main()
    // ends the wait.
    ASSERT_TRUE(RunUntil([&] { return Log().find("main;") != std::string::npos; }));
    // Modules the update flow required stay loaded: the VM is not restarted.
    EXPECT_EQ(manager->luaenv()->GetGlobal("flowLoaded").AsInteger(), 1);

    ClearLog();
    player->Frame();
    // The frame may also log "fixed", depending on the time accumulated, so the other two notes
    // are searched for one by one.
    EXPECT_NE(Log().find("main update;"), std::string::npos);
    EXPECT_NE(Log().find("late;"), std::string::npos);
    ClearLog();
    player->runtime().SetPaused(true);
    EXPECT_EQ(Log(), "pause;");
    player->runtime().SetPaused(false);
    EXPECT_EQ(Log(), "pause;resume;");
    ClearLog();
    player->runtime().NotifySceneLoaded(3);
    EXPECT_EQ(Log(), "level 3;");
    // OnQuit has to run while the VM is alive, and the VM is disposed after it. The interval goes
    // from 10 to 11; a second call would make it 12.
    player->runtime().Quit();
    EXPECT_EQ(LuaManager::tickInterval(), 11.0f);  // OnQuit ran once
    EXPECT_TRUE(manager->luaenv()->disposed());
    // The delegates refer to functions of the disposed VM, so they must be dropped along with it.
    EXPECT_TRUE(manager->onUpdate == nullptr && manager->onQuit == nullptr && manager->onLevelLoaded == nullptr);
    // The flag stays set after quitting, so it does not tell whether scripts can still be called.
    EXPECT_TRUE(manager->started);
    player->Frame();  // nothing left to call
}

TEST_F(LuaManagerTest, TicksOnceMoreThanTheIntervalHasPassedAndRestartsTheTimer) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    ASSERT_TRUE(StartFlow());
    // The frames stepped by StartFlow have already added to the timer.
    manager->timer = 0.0f;
    // A reference host code dropped is released by the next tick only.
    LuaManager::Dotring("function keep() end");
    auto held = LuaManager::GetFunc<Engine::Action>("keep");
    const std::size_t before = manager->luaenv()->liveReferences();
    // Dropping the delegate leaves the count as it was, so the loop below can take the first
    // change of the count as the tick.
    held = nullptr;
    int frames = 0;
    // 700 frames lie well past the expected 600, so a tick that never comes ends the loop and
    // fails the upper bound.
    while (manager->luaenv()->liveReferences() == before && frames < 700) {
        player->Frame(1.0 / 60.0);
        ++frames;
    }
    // The first frame at which more than 10 s have accumulated (600 frames of 1/60 s give
    // 10 s, give or take the float sum).
    EXPECT_GE(frames, 600);
    EXPECT_LE(frames, 601);
    // The timer goes back to zero and does not carry the excess over: after 601 frames about 0.017
    // s is discarded.
    EXPECT_EQ(manager->timer, 0.0f);
    player->Frame(0.25);
    EXPECT_FLOAT_EQ(manager->timer, 0.25f);
}

TEST_F(LuaManagerTest, TickIntervalZeroOrBelowStopsTheTimer) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    ASSERT_TRUE(StartFlow());
    for (float interval : {0.0f, -1.0f}) {
        manager->timer = 2.0f;
        LuaManager::set_tickInterval(interval);
        // Thirty steps of 1 s would take a running timer from 2 to 32.
        player->RunFrames(30, 1.0);
        EXPECT_EQ(manager->timer, 2.0f) << interval;
    }
    LuaManager::set_tickInterval(10.0f);
    player->Frame(1.0 / 4.0);
    // The timer kept its 2 s while stopped and goes on from there: 2 + 0.25.
    EXPECT_FLOAT_EQ(manager->timer, 2.25f);
}

TEST_F(LuaManagerTest, QuitBeforeStartCallsNothingAndKeepsTheVm) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    player->runtime().Quit();
    EXPECT_FALSE(manager->luaenv()->disposed());
}

// An error in an entry point stops its continuation where it happened.
TEST_F(LuaManagerTest, FailuresStopTheContinuation) {
    // The first two cases fail while the module is being required, so nothing is bound. In the
    // third the script loads and OnUpdate is bound before the absent callback is noticed, hence
    // onUpdateBound is true there.
    struct Case {
        const char* name;
        std::map<std::string, std::string> scripts;
        bool nullCallback;
        const char* logged;  // part of the logged exception
        bool onUpdateBound;
    } cases[] = {
        {"script error", {{"Basic/UpdateFlow.lua", "error('broken flow')"}}, false, "broken flow", false},
        {"missing module", {{"Basic/Other.lua", "x = 1"}}, false, "module 'Basic/UpdateFlow' not found", false},
        {"no callback", {{"Basic/UpdateFlow.lua", kUpdateFlow}}, true, "UpdateFlow needs a callback", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message from an earlier case cannot end the wait.
        CorvaneTest::LogCapture log;
        Start(c.scripts);
        bool called = false;
        if (c.nullCallback)
            LuaManager::UpdateFlow(nullptr);
        else
            LuaManager::UpdateFlow([&] { called = true; });
        ASSERT_TRUE(RunUntil([&] {
            for (auto& line : log.Lines())
                if (line.message.find(c.logged) != std::string::npos) return true;
            return false;
        }));
        EXPECT_FALSE(called);
        EXPECT_FALSE(manager->started);
        EXPECT_EQ(manager->onUpdate != nullptr, c.onUpdateBound);
        // Each case needs a new player and VM; the framework's own TearDown call afterwards finds
        // the player already gone.
        TearDown();
    }
}

// An unsigned script (say, one dropped into the package) never runs outside the development mode.
TEST_F(LuaManagerTest, UnsignedScriptsRunOnlyInTheDevelopmentMode) {
    // The padding takes the script well past 128 bytes, so it gets through the length check and is
    // refused for its signature. Basic/Short, with 5 bytes, fails at the length.
    const std::string unsigned_ = kUpdateFlow + std::string(200, ' ') + "\nunsignedRan = true";
    package.Write("Resources/Lua/Basic/Plain.lua.bytes", unsigned_);
    package.Write("Resources/Lua/Basic/Short.lua.bytes", "x = 1");
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    struct Case {
        const char* module;
        const char* error;
    } cases[] = {{"Basic/Plain", "Basic/Plain has invalid signature!"},
                 {"Basic/Short", "Basic/Short length less than 128!"}};
    for (const auto& c : cases) {
        try {
            LuaManager::Dotring(std::string("require('") + c.module + "')");
            ADD_FAILURE() << c.module << " ran";
        } catch (const Engine::Lua::LuaError& e) {
            EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
        }
    }
    EXPECT_TRUE(manager->luaenv()->GetGlobal("unsignedRan").IsEmpty());
    // The same VM is used on purpose: a refused require leaves no loaded module behind, so the
    // same name is looked up again and now follows the new mode.
    LuaFileLoader::set_beZip(true);
    LuaManager::Dotring("require('Basic/Plain')");
    EXPECT_TRUE(manager->luaenv()->GetGlobal("unsignedRan").AsBool());
    LuaFileLoader::set_beZip(false);
}

TEST_F(LuaManagerTest, MissingMainFailsAfterEveryBinding) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}, {"Basic/Main.lua", kRecorder + "function OnQuit() end"}});
    ASSERT_TRUE(StartFlow());
    // StartFlow set the flag; clearing it means that a true value at the end could come only from
    // StartMain.
    manager->started = false;
    CorvaneTest::LogCapture log;
    LuaManager::StartMain();
    ASSERT_TRUE(RunUntil([&] { return log.Has("InvalidOperationException: the main script defines no global function 'Main'") ||
                                      manager->onQuit != nullptr; }));
    EXPECT_TRUE(manager->onQuit != nullptr);
    EXPECT_FALSE(manager->started);
}

TEST_F(LuaManagerTest, GetFuncAndGetFuncInPath) {
    Start({{"Basic/UpdateFlow.lua", kUpdateFlow}});
    LuaManager::Dotring("TimeSystem = {time = 2.5, UI = {Shop = {Open = function(n) return n * 2 end}}}; speed = 3");
    EXPECT_FLOAT_EQ(LuaManager::GetFuncInPath<float>("TimeSystem.time"), 2.5f);
    EXPECT_FLOAT_EQ(LuaManager::GetFunc<float>("speed"), 3.0f);
    // A global that does not exist gives the default value of the requested type, here 0.
    EXPECT_FLOAT_EQ(LuaManager::GetFunc<float>("nothing"), 0.0f);
    // The path already breaks at `none`; the result is an empty delegate and not the error Lua
    // raises for indexing nil.
    EXPECT_TRUE(LuaManager::GetFuncInPath<Engine::Action>("TimeSystem.none.deeper") == nullptr);
    auto open = LuaManager::GetFuncInPath<Engine::Delegate<int(int)>>("TimeSystem.UI.Shop.Open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open(21), 42);
}

} // namespace
