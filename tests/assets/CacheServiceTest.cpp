/*
 * Drives the asset caching service frame by frame against a small package built on the spot. The
 * fixture packs three text files, starts a player on the result and registers the manifest; a test
 * then issues cache requests and steps frames until a callback sets its flag. What happens in
 * between is read from two places outside the service: the bundle manager's list of running
 * operations and the keys of the object pool. The last test leaves bundles aside and caches
 * options that finish after a set number of frames, with their order recorded in a shared trace.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "assets/AssetBundleLoadAssetOperation.h"
#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/CacheService.h"
#include "assets/EmptyCacheOption.h"
#include "content/ContentPacker.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Time.h"
#include "pools/GameObjectsPool.h"
#include "schedule/CoroutineService.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Corvane::Service;
using AssetBundles::AssetBundleManager;
using Engine::Ref;

namespace {

// A packed package with ui/main (button, title, icon) and a started asset service.
class CacheServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"button", "title", "icon"})
            content.Write(std::string("UI/Main/") + name + ".txt", std::string(name) + " text");
        // The player below is given the package path, so the package has to be complete before the
        // player is made.
        Corvane::Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(),
                                               .version = "1.2.3.4"});
        player = std::make_unique<CorvaneTest::SteppedPlayer>(CorvaneTest::SteppedPlayerOptions{
            .packagePath = package.path(), .persistentDataPath = persistent.path()});
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        // A fatal failure in SetUp keeps the test body from running, so no test starts without a
        // registered manifest.
        ASSERT_TRUE(RunUntil([&] { return registered; }));
    }

    // Bundle files are opened on workers: real time is given to them between frames. `each`
    // runs after every frame.
    template <class Pred, class Each>
    bool RunUntil(Pred pred, Each each, int maxFrames = 3000) {
        // A predicate that holds already costs no frame. It is evaluated several times per frame
        // and must have no side effects. With the default limit, the sleeps alone give workers at
        // least 3000 x 200 µs = 0.6 s before the wait is given up.
        for (int i = 0; i < maxFrames && !pred(); ++i) {
            player->Frame();
            each();
            if (!pred()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Asked once more after the loop, so that a condition met in the last permitted frame
        // still counts as success.
        return pred();
    }
    template <class Pred>
    bool RunUntil(Pred pred) {
        return RunUntil(pred, [] {});
    }

    static int AssetLoadsInProgress() {
        int n = 0;
        // The list can hold operations of other kinds; the cast gives null for those and they are
        // not counted.
        for (const auto& op : AssetBundleManager::inProgressOperations())
            if (std::dynamic_pointer_cast<AssetBundles::AssetBundleLoadAssetOperation>(op)) ++n;
        return n;
    }
    // Pool keys are lower case here: an asset requested as "Title" is looked up as "title".
    static bool Pooled(const std::string& asset) {
        return GameObjectsPool::Instance()->IsContainsKey("ui/main", asset);
    }

    // Members are destroyed in reverse order, so the player goes before the directories it was
    // started on.
    CorvaneTest::TempDir content, package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

TEST_F(CacheServiceTest, EmptyListsCallBackInsideTheCall) {
    int calls = 0;
    CacheService::CacheAssets({}, {}, [&] { ++calls; });
    // An empty result adds 1, any other 100, so a total of 2 shows both that each callback ran
    // once and that this list was empty. No frame is stepped in between.
    CacheService::CacheAssetsRef({}, [&](std::vector<Ref<Engine::Object>> all) { calls += all.empty() ? 1 : 100; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(CacheService::instance(), CacheService::instance());
    EXPECT_EQ(CacheService::instance()->servicename(), "CacheService");
}

// The first asset is pooled already: it is answered at once, and still the next load comes
// only a frame later. Never two loads at a time; each lands at least a frame after the last.
TEST_F(CacheServiceTest, LoadsAreIssuedStrictlyOneAfterAnother) {
    bool warm = false;
    AssetService::LoadAsset("ui/main", "button", [&](Ref<Engine::Object>) { warm = true; });
    ASSERT_TRUE(RunUntil([&] { return warm; }));
    player->RunFrames(2);

    bool done = false;
    CacheService::CacheAssets({"ui/main", "UI/Main", "ui/main"}, {"button", "Title", "icon"}, [&] { done = true; });
    // No frame has run since the call, so zero means that the call itself issued no load.
    EXPECT_EQ(AssetLoadsInProgress(), 0);
    int maxInProgress = 0;
    std::map<std::string, std::int64_t> landed;
    // Runs after each frame. It keeps the highest number of simultaneous loads and, for each name,
    // the first frame in which the pool had it; later frames don't overwrite that number.
    auto watch = [&] {
        maxInProgress = std::max(maxInProgress, AssetLoadsInProgress());
        for (const char* name : {"title", "icon"})
            if (Pooled(name) && !landed.contains(name)) landed[name] = Engine::Time::frameCount();
    };
    // The first frame is stepped by hand, so that the state after exactly one frame can be
    // checked. The watch is called here too, or loads started in this frame would go uncounted.
    player->Frame();
    watch();
    EXPECT_FALSE(Pooled("title"));  // issued in this frame at the earliest, never in the call
    ASSERT_TRUE(RunUntil([&] { return done; }, watch));
    // Exactly one: 0 would mean that the watch saw no load at all, 2 that loads overlapped.
    EXPECT_EQ(maxInProgress, 1);
    // Fatal because the subscripts below insert 0 for a missing name: without "title", any frame
    // number of at least 1 for "icon" would pass.
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_GE(landed["icon"], landed["title"] + 1);
}

TEST_F(CacheServiceTest, AFailedLoadCountsAsLoadedAndRefPathsKeepTheirPlaces) {
    CorvaneTest::LogCapture log;
    bool done = false;
    // Three bundle names meet only two asset names. The surplus bundle must not keep the callback
    // from coming.
    CacheService::CacheAssets({"ui/main", "ui/main", "ui/main"}, {"nothing", "button"}, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_TRUE(Pooled("button"));
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "assetbundle load failed:bundle[ui/main]  asset[nothing]"));

    // The optional tells "not called yet" from "called with an empty list".
    std::optional<std::vector<Ref<Engine::Object>>> got;
    // Results are matched to paths by index: a malformed path and a failed load each leave a null
    // in their own place, so "UI/Main;Title" is still found at index 3.
    CacheService::CacheAssetsRef({"ui/main;button", "no-separator", "ui/main;nothing", "UI/Main;Title"},
                                 [&](std::vector<Ref<Engine::Object>> all) { got = std::move(all); });
    ASSERT_TRUE(RunUntil([&] { return got.has_value(); }));
    ASSERT_EQ(got->size(), 4u);
    EXPECT_EQ(std::dynamic_pointer_cast<Engine::TextAsset>((*got)[0])->text(), "button text");
    EXPECT_EQ((*got)[1], nullptr);
    EXPECT_EQ((*got)[2], nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Engine::TextAsset>((*got)[3])->text(), "title text");
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "CacheAssetsRef: the path \"no-separator\" is not bundle;asset"));
}

// Done a given number of frames after it was started; counts its starts.
class FramesOption : public Cache::CacheOption {
public:
    // The trace is kept by reference and has to outlive the option.
    explicit FramesOption(int frames, std::vector<std::string>& trace, std::string name)
        : m_frames(frames), m_trace(trace), m_name(std::move(name)) {}
    void Cache() override {
        m_trace.push_back("start " + m_name);
        // The callback captures the bare this pointer, so the option must stay alive until its
        // frames have passed; the test holds a shared pointer to each one until its end.
        CoroutineService::WaitForFrames(m_frames, [this] {
            m_trace.push_back("done " + m_name);
            set_isDone(true);
        });
    }

private:
    int m_frames;
    std::vector<std::string>& m_trace;
    std::string m_name;
};

TEST_F(CacheServiceTest, CacheRunsItsOptionsOneAfterAnother) {
    int calls = 0;
    // With nothing to wait for, both entry points call back inside the call, whether the options
    // come from no arguments or from an empty vector.
    CacheService::Cache([&] { ++calls; }, CacheService::Options());
    CacheService::Cache2([&] { ++calls; }, CacheService::Options(std::vector<std::shared_ptr<Cache::CacheOption>>()));
    EXPECT_EQ(calls, 2);

    bool emptyDone = false;
    CacheService::Cache([&] { emptyDone = true; },
                        CacheService::Options({Cache::EmptyCacheOption::instance()}));
    // Unlike an empty list, an option that is done from the start still costs one frame before the
    // callback.
    EXPECT_FALSE(emptyDone);
    EXPECT_TRUE(Cache::EmptyCacheOption::instance()->isDone());
    EXPECT_FALSE(Cache::EmptyCacheOption::instance()->keepWaiting());
    player->Frame();
    EXPECT_TRUE(emptyDone);

    std::vector<std::string> trace;
    auto first = std::make_shared<FramesOption>(2, trace, "a");
    auto second = std::make_shared<FramesOption>(1, trace, "b");
    bool done = false;
    CacheService::Cache([&] { done = true; }, std::make_shared<Cache::CacheOperate>(CacheService::Options({first, second})));
    // The first option is started inside the call; the second must wait until the first is done,
    // although it needs fewer frames.
    EXPECT_EQ(trace, (std::vector<std::string>{"start a"}));
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(trace, (std::vector<std::string>{"start a", "done a", "start b", "done b"}));
}

} // namespace
