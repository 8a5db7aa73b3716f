/*
 * Drives the asset service against a package built for each test. The fixture packs the content,
 * starts a stepped player and waits for the manifest; a test then issues requests whose callbacks
 * write into locals, and steps frames until they or an expected log line arrive. Asset tests
 * compare the callbacks with the pool's contents to tell a pooled answer from a fresh load. Scene
 * tests compare frame numbers to fix when a callback comes, and the last test reaches the level
 * operation through CoroutineService instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/AssetBundleLoadLevelOperation.h"
#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "content/ContentPacker.h"
#include "engine/object/GameObject.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"
#include "engine/runtime/Time.h"
#include "engine/scenes/SceneManager.h"
#include "pools/GameObjectsPool.h"
#include "schedule/CoroutineService.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Corvane::Service;
using AssetBundles::AssetBundleManager;
using CorvaneTest::LogCapture;
using Engine::Ref;

namespace {

// A package packed from a small content folder (ui/main with two text assets, scenes/level
// with the scene "level1"), a started asset service and its manifest registered.
class AssetLoadingTest : public ::testing::Test {
protected:
    // The order matters: content is written, then packed, and only then is the player given the
    // package path; Init precedes LoadManifest. The final wait keeps test bodies from asking for
    // bundles before the manifest is registered, and since it is a fatal assertion, a failure here
    // skips the body.
    void SetUp() override {
        content.Write("UI/Main/button.txt", "button text");
        content.Write("UI/Main/title.txt", "title text");
        content.Write("Scenes/Level/level1.scene", R"({"objects": [{"name": "LevelRoot"}]})");
        Corvane::Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(),
                                               .version = "1.2.3.4"});
        player = std::make_unique<CorvaneTest::SteppedPlayer>(CorvaneTest::SteppedPlayerOptions{
            .packagePath = package.path(), .persistentDataPath = persistent.path()});
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        ASSERT_TRUE(RunUntil([&] { return registered; }));
    }

    // Bundle files are opened on workers: real time is given to them between frames.
    template <class Pred>
    bool RunUntil(Pred pred, int maxFrames = 3000) {
        // maxFrames bounds the wait, so a callback that never arrives ends in a failed assertion
        // at the caller instead of an endless loop.
        return player->RunUntil(pred, maxFrames);
    }

    static GameObjectsPool& Pool() { return *GameObjectsPool::Instance(); }
    static std::int64_t FrameCount() { return Engine::Time::frameCount(); }

    // Members are destroyed in reverse order, so declaring the directories before the player keeps
    // them in place until the player is gone.
    CorvaneTest::TempDir content, package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

// Records what a callback delivers. The count is kept apart from the asset so that a repeated
// call, or a call carrying null, can be told from no call at all.
struct Received {
    int calls = 0;
    Ref<Engine::Object> asset;
    AssetService::AssetCallBack Callback() {
        // The lambda holds a pointer to this object, so a Received must stay alive and unmoved
        // until its request has finished.
        return [this](Ref<Engine::Object> obj) {
            ++calls;
            asset = std::move(obj);
        };
    }
};

TEST_F(AssetLoadingTest, BundleNamesOfAnyCaseShareOnePoolEntryAndAPooledAssetIsAnsweredInsideTheCall) {
    Received first, second;
    AssetService::LoadAsset("UI/Main", "Button", first.Callback());
    EXPECT_EQ(first.calls, 0);
    ASSERT_TRUE(RunUntil([&] { return first.calls == 1; }));
    auto text = std::dynamic_pointer_cast<Engine::TextAsset>(first.asset);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "button text");
    EXPECT_EQ(Pool().GetObjFromPool("ui/main", "button"), first.asset);

    // The entry was pooled by a request spelled "UI/Main" and "Button". No frame runs between this
    // call and the check after it, so a count of 1 means the callback ran inside LoadAsset.
    AssetService::LoadAsset("ui/main", "button", second.Callback());
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.asset, first.asset);
    // The extra frames give a duplicate callback the chance to show up in the counts.
    player->RunFrames(3);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

TEST_F(AssetLoadingTest, AnEmptyNameNeverCallsBackAndAMissingAssetLogsInstead) {
    LogCapture log;
    Received empty, emptyBundle, missing;
    AssetService::LoadAsset("ui/main", "", empty.Callback());
    AssetService::LoadAsset("", "button", emptyBundle.Callback());
    // The bundle exists here and only the asset is missing, so this request gets as far as the
    // lookup and fails there, with both names logged in lower case.
    AssetService::LoadAsset("UI/Main", "Nothing", missing.Callback());
    // No callback will signal the end of the failed request, so the log line is what the wait
    // depends on.
    ASSERT_TRUE(RunUntil([&] { return log.Has(Engine::LogType::Error, "assetbundle load failed:bundle[ui/main]  asset[nothing]"); }));
    player->RunFrames(5);
    // Summing the counters is enough, because they only go up: a total of 0 means each one is 0.
    EXPECT_EQ(empty.calls + emptyBundle.calls + missing.calls, 0);
    EXPECT_FALSE(Pool().IsContainsKey("ui/main", "nothing"));
}

TEST_F(AssetLoadingTest, TwoLoadsInOneFrameBothCallBack) {
    LogCapture log;
    Received a, b;
    // No frame runs between the two requests, so the second cannot rely on the first having
    // already filled the pool.
    AssetService::LoadAsset("ui/main", "title", a.Callback());
    AssetService::LoadAsset("ui/main", "title", b.Callback());
    ASSERT_TRUE(RunUntil([&] { return a.calls == 1 && b.calls == 1; }));
    EXPECT_EQ(Pool().GetObjFromPool("ui/main", "title"), b.asset);
    // The bundle hands out one object per asset, so the second add is no conflict.
    EXPECT_EQ(a.asset, b.asset);
    EXPECT_FALSE(log.Contains("is existed"));
}

TEST_F(AssetLoadingTest, TypedLoadsHandOverOnlyAssetsOfThatType) {
    LogCapture log;
    Ref<Engine::TextAsset> text;
    int textures = 0;
    AssetService::LoadTAsset<Engine::TextAsset>("ui/main", "button", [&](Ref<Engine::TextAsset> t) { text = t; });
    // The title is a text asset, so asking for it as a texture has to end in a log line rather
    // than in a callback with a null or a wrongly typed object.
    AssetService::LoadTAsset<Engine::Texture2D>("ui/main", "title", [&](Ref<Engine::Texture2D>) { ++textures; });
    ASSERT_TRUE(RunUntil([&] { return text && log.Contains("asset[title]"); }));
    EXPECT_EQ(text->text(), "button text");
    // A pooled entry of another type is no answer either.
    AssetService::LoadTAsset<Engine::Texture2D>("ui/main", "button", [&](Ref<Engine::Texture2D>) { ++textures; });
    // The first request for the button succeeded, so an error naming it can only come from the
    // texture request just made.
    ASSERT_TRUE(RunUntil([&] { return log.Has(Engine::LogType::Error, "assetbundle load failed:bundle[ui/main]  asset[button]"); }));
    player->RunFrames(3);
    EXPECT_EQ(textures, 0);
}

TEST_F(AssetLoadingTest, LoadAllAssetsAnswersFromTheBundleAndPoolsNothing) {
    // The second round repeats the first exactly. If the first had left anything behind that
    // allowed an immediate answer, the check that the callback has not yet run would fail.
    for (int round = 0; round < 2; ++round) {
        std::vector<Ref<Engine::Object>> all;
        bool called = false;
        AssetService::LoadAllAssets("UI/Main", [&](std::vector<Ref<Engine::Object>> a) {
            called = true;
            all = std::move(a);
        });
        EXPECT_FALSE(called);
        ASSERT_TRUE(RunUntil([&] { return called; }));
        // The two entries are the button and title texts written in SetUp.
        EXPECT_EQ(all.size(), 2u);
        EXPECT_FALSE(Pool().IsContainsKey("ui/main", "button"));
        EXPECT_FALSE(Pool().IsContainsKey("ui/main", "title"));
    }
    std::vector<Ref<Engine::TextAsset>> texts;
    AssetService::LoadTAllAssets<Engine::TextAsset>("ui/main", [&](std::vector<Ref<Engine::TextAsset>> t) { texts = t; });
    // Both assets in the bundle are texts, so the typed form must deliver both; the wait itself is
    // the check.
    ASSERT_TRUE(RunUntil([&] { return texts.size() == 2; }));
}

TEST_F(AssetLoadingTest, ClearAllAssetsForcesAReloadAndADestroyedEntryIsLoadedAgain) {
    Received first;
    AssetService::LoadAsset("ui/main", "button", first.Callback());
    ASSERT_TRUE(RunUntil([&] { return first.calls == 1; }));

    bool cleared = false;
    AssetService::ClearAllAssets([&] { cleared = true; });
    // The pool is already empty when ClearAllAssets returns; only the callback comes later.
    EXPECT_FALSE(Pool().IsContainsKey("ui/main", "button"));
    player->Frame();
    EXPECT_FALSE(cleared);  // 0.1 s of game time after the sweep
    ASSERT_TRUE(RunUntil([&] { return cleared; }));

    Received again;
    AssetService::LoadAsset("ui/main", "button", again.Callback());
    // A pooled asset would have been answered inside the call, so a count of 0 proves that this
    // request went back to loading.
    EXPECT_EQ(again.calls, 0);
    ASSERT_TRUE(RunUntil([&] { return again.calls == 1; }));

    // The owner destroys the pooled asset: the next request loads it again.
    Engine::Object::DestroyImmediate(again.asset);
    Received afterDestroy;
    AssetService::LoadAsset("ui/main", "button", afterDestroy.Callback());
    // The destroyed object is still referenced by again.asset, yet it must not be handed out: a
    // count of 0 here shows that the pool did not answer with it.
    EXPECT_EQ(afterDestroy.calls, 0);
    ASSERT_TRUE(RunUntil([&] { return afterDestroy.calls == 1; }));
    // IsNull is used instead of a pointer comparison because a reference to a destroyed object can
    // itself still be non-null.
    EXPECT_FALSE(Engine::IsNull(afterDestroy.asset));
    EXPECT_EQ(Pool().GetObjFromPool("ui/main", "button"), afterDestroy.asset);

    bool unusedCleared = false;
    AssetService::ClearUnusedAssets([&] { unusedCleared = true; });
    ASSERT_TRUE(RunUntil([&] { return unusedCleared; }));
    // Unlike ClearAllAssets, this sweep leaves the entry pooled; the asset is also still held by
    // afterDestroy.
    EXPECT_TRUE(Pool().IsContainsKey("ui/main", "button"));
}

// Both routes: the switch, then the callback exactly one frame later, the delayed release and
// the completion lines.
TEST_F(AssetLoadingTest, TheSceneCallbackComesOneFrameAfterTheSwitch) {
    // Each flag is paired with the completion line of its own route, so a load that took the other
    // route would fail the log check.
    struct Case {
        bool async;
        const char* routeDone;
    } cases[] = {{true, "异步加载场景完毕： level1 in "}, {false, "同步加载场景完毕： level1 in "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.async ? "async" : "sync");
        LogCapture log;
        // Frame numbers are not negative, so -1 stands for "has not happened yet" in the wait and
        // in the check on switchedAt.
        std::int64_t switchedAt = -1, calledAt = -1;
        auto& scenes = player->runtime().scenes();
        // The listener is kept in a named variable because the same object is needed again for
        // Remove. It captures locals of this round, so it has to be removed before the round ends.
        Engine::Event<Engine::Scene*, Engine::LoadSceneMode>::Listener listener = [&](Engine::Scene* scene,
                                                                                      Engine::LoadSceneMode) {
            if (scene->name() == "level1") switchedAt = FrameCount();
        };
        scenes.sceneLoaded().Add(listener);
        AssetService::LoadScene("Scenes/Level", "level1", c.async, false, [&] { calledAt = FrameCount(); });
        EXPECT_TRUE(log.Contains("+++++++++++++++++开始加载场景： level1 in "));
        ASSERT_TRUE(RunUntil([&] { return calledAt >= 0; }));
        ASSERT_GE(switchedAt, 0);
        // If the scene switches in frame 40, the callback must come in frame 41, neither in the
        // same frame nor later.
        EXPECT_EQ(calledAt, switchedAt + 1);
        EXPECT_EQ(scenes.GetActiveScene()->name(), "level1");
        EXPECT_TRUE(log.Contains(c.routeDone));
        EXPECT_TRUE(log.Contains("+++++++++++++++++加载场景完成： level1 in "));
        // Released with the delay: the bundle waits in the unload list.
        EXPECT_FALSE(AssetBundleManager::loadedAssetBundles().contains("scenes/level"));
        // The key is lower case although the scene was requested from "Scenes/Level".
        EXPECT_TRUE(AssetBundleManager::unLoadedAssetBundles().contains("scenes/level"));
        scenes.sceneLoaded().Remove(listener);
        player->RunFrames(2);
    }
}

TEST_F(AssetLoadingTest, AFailedSceneBundleStillCallsBackOneFrameLater) {
    for (bool async : {true, false}) {
        SCOPED_TRACE(async ? "async" : "sync");
        LogCapture log;
        int calls = 0;
        AssetService::LoadScene("scenes/none", "level1", async, false, [&] { ++calls; });
        EXPECT_EQ(calls, 0);
        // This fragment is shared by the completion lines of both routes, so one wait serves the
        // async and the sync round.
        ASSERT_TRUE(RunUntil([&] { return log.Contains("加载场景完毕： level1"); }));
        // The wait stops at the completion line, while the callback is still pending; the single
        // frame stepped next must bring it, and the three after that must not repeat it.
        EXPECT_EQ(calls, 0);
        player->Frame();
        EXPECT_EQ(calls, 1);
        EXPECT_GE(log.Count(Engine::LogType::Error), 1u);
        player->RunFrames(3);
        EXPECT_EQ(calls, 1);
    }
    // Empty names are treated differently from a bundle that cannot be found: the request is
    // dropped and even the delayed callback does not come.
    int calls = 0;
    AssetService::LoadScene("", "level1", true, false, [&] { ++calls; });
    AssetService::LoadScene("scenes/level", "", true, false, [&] { ++calls; });
    player->RunFrames(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(AssetLoadingTest, ScenesWithoutABundleLoadAndUnloadByName) {
    auto& scenes = player->runtime().scenes();
    // The scene is registered in code with an empty builder, so loading it by name involves no
    // bundle.
    scenes.RegisterBuiltinScene("extra", [](Engine::Scene&) {});
    for (bool async : {true, false}) {
        SCOPED_TRACE(async ? "async" : "sync");
        bool loaded = false, unloaded = false;
        AssetService::LoadSceneInternal("extra", async, true, [&] { loaded = true; });
        ASSERT_TRUE(RunUntil([&] { return loaded; }));
        EXPECT_NE(scenes.GetSceneByName("extra"), nullptr);
        AssetService::UnloadScene("extra", [&] { unloaded = true; });
        ASSERT_TRUE(RunUntil([&] { return unloaded; }));
        // The scene must really be gone here, because the next round loads the same name again and
        // its check for presence would otherwise prove nothing.
        EXPECT_EQ(scenes.GetSceneByName("extra"), nullptr);
    }
}

} // namespace

namespace {

// The routine runner's level form: the operation is made but nothing loads until the caller
// drives it.
TEST_F(AssetLoadingTest, WaitForFramesHandsOverAnUndrivenLevelOperation) {
    std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation> op;
    std::int64_t calledAt = -1;
    const std::int64_t start = FrameCount();
    CoroutineService::WaitForFrames(2, "scenes/level", "level1", false,
                                    [&](std::shared_ptr<AssetBundles::AssetBundleLoadLevelOperation> o) {
                                        op = std::move(o);
                                        calledAt = FrameCount();
                                    });
    // One frame more than requested is run, so the exact frame is established by calledAt:
    // starting at frame 10, the operation arrives in frame 12 and the loop ends at 13.
    player->RunFrames(3);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(calledAt, start + 2);
    EXPECT_FALSE(op->IsDone());
    // The operation has been handed over but never advanced by this test, so its bundle must not
    // have been loaded as a side effect of creating it.
    EXPECT_FALSE(AssetBundleManager::loadedAssetBundles().contains("scenes/level"));
}

} // namespace
