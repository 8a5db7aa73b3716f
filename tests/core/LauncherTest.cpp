// The boot sequence from a launcher placed in the first scene: player settings and the splash
// in the start frame, the service host splashTime later, then the manifest, the update-flow
// script and the scene "download".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/App.h"
#include "core/Launcher.h"
#include "diagnostics/Loger.h"
#include "engine/anim/Animator.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneDocument.h"
#include "engine/scenes/SceneManager.h"
#include "lua/LuaFileLoader.h"
#include "lua/LuaManager.h"
#include "schedule/ScheduleService.h"
#include "support/LogCapture.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using Corvane::App;
using Corvane::Launcher;
using Corvane::Loger;
using CorvaneTest::LogCapture;
using Engine::GameObject;
using Engine::LogType;
using LuaFramework::LuaManager;

namespace {

// Matched against the start of logged messages, so a change of wording in the boot code has to be
// repeated here.
constexpr const char* kStartLogic = "####### start logic......";
constexpr const char* kBootEnd = "测试，。先检查完更新以后，在启动游戏Lua Main";

// Log lines with the frame that wrote them.
class FrameLog {
public:
    // The listener records the frame count and whether the host exists at the moment of the write,
    // because both may have changed by the time a test reads the line. It captures `this`; the
    // mutex member keeps the class from being copied, so the pointer stays right.
    FrameLog() {
        m_handle = Engine::Debug::Subscribe([this](LogType t, std::string_view m, std::string_view) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back({t, std::string(m), Engine::Time::frameCount(), App::inst() != nullptr});
        });
    }
    // Unsubscribing in the destructor body comes before the members are destroyed, so later log
    // lines do not reach a dead m_lines.
    ~FrameLog() { Engine::Debug::Unsubscribe(m_handle); }

    struct Line {
        LogType type;
        std::string message;
        int frame;
        bool appExisted;
    };
    // The first line starting with `prefix`; frame -1 when there is none.
    Line First(std::string_view prefix) const {
        // The match is returned as a copy, which stays valid when later messages make m_lines
        // grow.
        std::lock_guard lock(m_mutex);
        for (const auto& l : m_lines)
            if (l.message.starts_with(prefix)) return l;
        return {LogType::Log, "", -1, false};
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
    std::uint64_t m_handle;
};

// A package with a signed update flow and (unless told otherwise) a "download" bundle holding
// the scene "download"; a launcher is placed in the first scene from a document.
class LauncherTest : public ::testing::Test {
protected:
    // The script loader is a singleton that outlives a player, so it is reset before each test
    // instead of relying on what ran earlier.
    void SetUp() override {
        LuaFramework::LuaFileLoader::Instance()->Dispose();
        LuaFramework::LuaFileLoader::set_beZip(false);
    }
    // The player goes first, while the schedules and the loader it works with still exist; then
    // the process-wide state is cleared. The two log switches are put back by hand because a
    // launcher changes them, and a test that turned logging off would otherwise silence the next
    // one.
    void TearDown() override {
        player.reset();
        Corvane::Service::ScheduleService::Dispose();
        LuaFramework::LuaFileLoader::Instance()->Dispose();
        Engine::Debug::set_logEnabled(true);
        Loger::set_logEnabled(false);
    }

    // The package is written before the player is created, since the player receives its path on
    // construction. Without the download scene the readme text remains, so the package still has
    // content.
    void Pack(bool withDownloadScene = true) {
        std::map<std::string, std::string> texts = {{"Data/readme.txt", "content"}};
        if (withDownloadScene) texts["Download/download.scene"] = R"({"objects": [{"name": "DownloadRoot"}]})";
        CorvaneTest::ScriptFixture::PackPackage(package.path(), {{"Basic/UpdateFlow.lua", "flowFrames = 0\nfunction OnUpdate() flowFrames = flowFrames + 1 end\n"}},
                                                texts);
        player = std::make_unique<CorvaneTest::SteppedPlayer>(
            CorvaneTest::SteppedPlayerOptions{.packagePath = package.path(), .persistentDataPath = persistent.path()});
    }

    // The launcher's object "Boot" with an animator (states ["Splash"]) unless told otherwise.
    Engine::Ref<Launcher> Place(nlohmann::json fields = nlohmann::json::object(), bool withAnimator = true) {
        nlohmann::json components = nlohmann::json::array();
        // nlohmann::json turns a brace list into an object when each item is a pair starting with
        // a string, and into an array otherwise. So {"Splash"} becomes the array ["Splash"], while
        // the lists of pairs around it become objects.
        if (withAnimator) components.push_back({{"type", "Animator"}, {"fields", {{"states", {"Splash"}}}}});
        components.push_back({{"type", "Launcher"}, {"fields", fields}});
        // The additional braces around the name and components pairs make "objects" an array
        // holding one object.
        nlohmann::json doc = {{"objects", {{{"name", "Boot"}, {"components", components}}}}};
        Engine::InstantiateSceneDocument(doc.dump(), *player->runtime().scenes().GetActiveScene());
        return GameObject::Find("Boot")->GetComponent<Launcher>();
    }

    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames = 3000) {
        return player->RunUntil(pred, maxFrames);
    }
    std::string ActiveScene() { return player->runtime().scenes().GetActiveScene()->name(); }

    CorvaneTest::TempDir package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

TEST_F(LauncherTest, FieldsAreAppliedInTheStartFrameBeforeAnyService) {
    struct Case {
        const char* name;
        nlohmann::json fields;
        int frameRate;
        bool background;
    } cases[] = {
        {"defaults", nlohmann::json::object(), 60, true},
        {"authored", {{"targetFrameRate", 30}, {"RunInBackground", false}, {"splashTime", 2.0}}, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pack();
        auto launcher = Place(c.fields);
        // The first case authors no fields, so the values seen here are the launcher's own
        // defaults.
        if (c.fields.empty()) {
            EXPECT_TRUE(launcher->ConsoleEnabled);
            EXPECT_TRUE(launcher->LogEnabled);
            EXPECT_TRUE(launcher->RunInBackground);
            EXPECT_EQ(launcher->targetFrameRate, 60);
            EXPECT_FLOAT_EQ(launcher->splashTime, 4.5f);
        }
        EXPECT_EQ(launcher->animator, launcher->GetComponent<Engine::Animator>());
        // Checked before the first frame, so that the manager found after Frame() is known to come
        // from the launcher's start and not from placing it.
        EXPECT_EQ(LuaManager::instance(), nullptr);

        player->Frame();
        EXPECT_NE(LuaManager::instance(), nullptr);
        EXPECT_NE(GameObject::Find("SDKPlatform"), nullptr);
        EXPECT_EQ(Engine::Application::targetFrameRate(), c.frameRate);
        EXPECT_EQ(Engine::Application::runInBackground(), c.background);
        EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::Screen::NeverSleep);
        EXPECT_TRUE(Engine::Debug::logEnabled());
        EXPECT_TRUE(Loger::logEnabled());
        EXPECT_EQ(launcher->animator->currentState(), "Splash");
        // Both cases have a splash longer than this single frame (4.5 s and 2 s), so the host must
        // still be absent.
        EXPECT_EQ(App::inst(), nullptr);
        // Called by hand so that the next case packs and starts without the old player. The test
        // framework calls it once more after the test, so TearDown has to cope with a player that
        // is already null.
        TearDown();
    }
}

TEST_F(LauncherTest, ServicesStartSplashTimeLaterAndLogicStartRunsInsideStartup) {
    // The wait is rounded up to whole frames: 0.5 s at 0.1 s a frame takes 5 frames, and 1.25 s is
    // 12.5 frames, so the host appears in the 13th. Even a splash of 0 takes 1 frame, because the
    // host is not created in the start frame itself.
    struct Case {
        float splashTime;
        int framesAfterStart;  // at 0.1 s a frame
    } cases[] = {{0.0f, 1}, {0.5f, 5}, {1.25f, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.splashTime);
        Pack();
        Place({{"splashTime", c.splashTime}});
        // Subscribed before the first frame, so no line of the boot is missed.
        FrameLog log;
        player->Frame(0.1);
        const int startFrame = Engine::Time::frameCount();
        EXPECT_EQ(App::inst(), nullptr);
        int frames = 0;
        // The limit ends the loop when the host does not come up; the comparison of `frames` below
        // then fails instead of the test hanging.
        while (!App::inst() && frames < 100) {
            player->Frame(0.1);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesAfterStart);
        // The continuation ran in the frame of the service creation, after the asset service
        // (the last one) had set itself up.
        auto line = log.First(kStartLogic);
        EXPECT_EQ(line.frame, startFrame + c.framesAfterStart);
        EXPECT_TRUE(line.appExisted);
        EXPECT_NE(GameObject::Find("AssetBundleManager"), nullptr);
        TearDown();
    }

    // And directly: the line is there when Startup returns.
    Pack();
    // No launcher has run for this player and TearDown left this switch off, so it must be turned
    // on for the line to be written.
    Loger::set_logEnabled(true);
    LogCapture on;
    App::Startup(&Launcher::LogicStart);
    EXPECT_TRUE(on.Has(LogType::Log, kStartLogic));
}

TEST_F(LauncherTest, TheChainEndsInTheDownloadSceneOneFrameAfterTheLevelOperation) {
    struct Case {
        const char* name;
        bool withScene;
        const char* scene;
    } cases[] = {{"scene bundle", true, "download"}, {"no scene bundle", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pack(c.withScene);
        // Remembered because a failed load is expected to leave this scene active.
        const std::string firstScene = ActiveScene();
        Place({{"splashTime", 0.0}});
        FrameLog log;
        // Asserted rather than expected, since the checks below read the end line and make no
        // sense without it.
        ASSERT_TRUE(RunUntil([&] { return log.First(kBootEnd).frame >= 0; }));
        auto end = log.First(kBootEnd);
        // The end line is logged as an error even when the boot succeeds, so its type says nothing
        // about failure.
        EXPECT_EQ(end.type, LogType::Error);
        EXPECT_EQ(end.frame, log.First("异步加载场景完毕： download").frame + 1);
        ASSERT_NE(LuaManager::instance(), nullptr);
        EXPECT_TRUE(LuaManager::instance()->started);
        if (c.withScene) {
            EXPECT_EQ(ActiveScene(), c.scene);
            EXPECT_NE(GameObject::Find("DownloadRoot"), nullptr);
            // The launcher's object is not persistent and goes away with the first scene.
            EXPECT_EQ(GameObject::Find("Boot"), nullptr);
        } else {
            EXPECT_EQ(ActiveScene(), firstScene);
        }
        // The objects made during boot outlive the first scene.
        for (const char* name : {"LuaManager", "SDKPlatform", "App", "AssetService", "BundleObjectPool",
                                 "AssetBundleManager"})
            EXPECT_NE(GameObject::Find(name), nullptr) << name;
        TearDown();
    }
}

TEST_F(LauncherTest, LogEnabledFalseSilencesTheLinesOfTheChain) {
    Pack();
    Place({{"splashTime", 0.0}, {"LogEnabled", false}});
    LogCapture log;
    player->Frame();
    EXPECT_FALSE(Engine::Debug::logEnabled());
    EXPECT_FALSE(Loger::logEnabled());
    // The capture began before the start frame, so it may hold lines written before the launcher
    // switched logging off. Later counts are compared with this number rather than with zero.
    const auto beforeServices = log.Lines().size();
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "download"; }));
    // The end line is due one frame after the scene operation, so a few more frames are needed
    // before its absence means anything.
    player->RunFrames(3);
    EXPECT_TRUE(LuaManager::instance()->started);
    EXPECT_EQ(log.Lines().size(), beforeServices);
    EXPECT_FALSE(log.Has(kStartLogic));
    EXPECT_FALSE(log.Has(kBootEnd));
}

TEST_F(LauncherTest, WithoutAnAnimatorTheBootGoesOnWithAWarning) {
    Pack();
    Place({{"splashTime", 0.0}}, false);
    LogCapture log;
    player->Frame();
    EXPECT_TRUE(log.Has(LogType::Warning, "Launcher: no Animator on 'Boot'; booting without the splash"));
    // With a splash of 0 the host is due in the frame after the start frame, the same timing as
    // with an animator.
    player->Frame();
    EXPECT_NE(App::inst(), nullptr);
}

TEST_F(LauncherTest, ASplashEndingBeforeSplashTimeStopsTheBootForGood) {
    Pack();
    Place({{"splashTime", 1.0}});
    // The splash's end event, authored half a second in.
    auto animator = GameObject::Find("Boot")->GetComponent<Engine::Animator>();
    // The event falls due at 0.5 s, within the six frames of 0.1 s run next, while the services
    // would not be due until 1 s.
    animator->set_events({{"Splash", 1.0f, 0.5f, "OnLaunchComplete"}});
    player->RunFrames(6, 0.1);
    EXPECT_EQ(GameObject::Find("Boot"), nullptr);
    // Another 3 s go by, well past the splash time of 1 s. The pending service start must have
    // ended with the destroyed object, or a host would exist by now.
    player->RunFrames(30, 0.1);
    EXPECT_EQ(App::inst(), nullptr);
    // The manager was made in the start frame and does not depend on the launcher's object staying
    // alive.
    EXPECT_NE(LuaManager::instance(), nullptr);
}

} // namespace
