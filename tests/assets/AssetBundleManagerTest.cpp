/*
 * Tests the life of asset bundles in AssetBundleManager: requests, reference counts, dependencies,
 * failures, the grace period and manifest updates. A name moves from the downloading list to the
 * loaded list and, when its last reference is released with a delay, to the waiting list, where it
 * can be revived until its time runs out. The tests look at these lists directly and count file
 * reads to tell reuse from a fresh load. Loading advances only as frames run, so waits go through
 * RunUntil, and the fixture must have the manifest registered before a test starts.
 */
#include <gtest/gtest.h>

#include "assets/AssetBundleLoadAllAssetsOperationFull.h"
#include "assets/AssetBundleLoadAssetOperationFull.h"
#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "engine/base/Exceptions.h"
#include "engine/object/GameObject.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneManager.h"
#include "support/LogCapture.h"

using namespace Corvane::Service;
using namespace AssetBundles;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;
using CorvaneTest::TestBundle;

namespace {

// A bundle file load held back until the test opens its gate.
class GatedRequest final : public Engine::AssetBundleCreateRequest {
public:
    GatedRequest(Engine::Ref<Engine::AssetBundleCreateRequest> inner, std::shared_ptr<bool> open)
        : m_inner(std::move(inner)), m_open(std::move(open)) {}
    Engine::Ref<Engine::AssetBundle> assetBundle() const override { return m_inner->assetBundle(); }
    // Done when the gate is open and the file is loaded. The inner request can finish earlier
    // without the manager seeing it.
    bool Poll() override { return *m_open && m_inner->isDone(); }

private:
    Engine::Ref<Engine::AssetBundleCreateRequest> m_inner;
    // Shared with the test, which opens the gate while the manager holds this request.
    std::shared_ptr<bool> m_open;
};

// A started asset service with a manifest "Bundles" registered, over bundles in the user
// directory: ui/common, ui/main (depends on ui/common), ui/solo.
class AssetBundleManagerTest : public ::testing::Test {
protected:
    // The files and the version must be in place before the service starts, and the manifest must
    // be registered before bundles are requested by name.
    void SetUp() override {
        common = AssetTestContent::Bundle("ui/common", {{"shared", "common text"}});
        main = AssetTestContent::Bundle("ui/main", {{"hello", "main text"}, {"second", "two"}}, {"ui/common"});
        solo = AssetTestContent::Bundle("ui/solo", {{"alone", "solo text"}});
        // The hash fits the bytes, so the manifest leads to this file and the failure comes from
        // opening it.
        bad = TestBundle{"ui/bad", "not a bundle", Corvane::Crypto::Md5Hex("not a bundle"), {}};
        content.SetResource("Version", "1.2.5.0");
        content.SetInAppBundles({});
        for (const auto* b : {&common, &main, &solo, &bad}) content.WriteUser(*b);
        content.WriteUser("Bundles_J_5_0", AssetTestContent::ManifestBytes({common, main, solo, bad}));
        content.Start();
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        // The callback writes to a local variable, so the wait for it has to end within this
        // function.
        ASSERT_TRUE(content.RunUntil([&] { return registered; }));
        ASSERT_NE(AssetBundleManager::GetAssetBundleManifest("Bundles"), nullptr);
    }

    // Zero for a name that is not in the loaded list, whether it is still loading, waiting to be
    // closed or unknown.
    static int Count(const std::string& name) {
        auto& loaded = AssetBundleManager::loadedAssetBundles();
        auto it = loaded.find(name);
        return it == loaded.end() ? 0 : it->second.m_ReferencedCount;
    }
    static bool Loading(const std::string& name) { return AssetBundleManager::downloadingWWWs().count(name) > 0; }
    static bool Waiting(const std::string& name) { return AssetBundleManager::unLoadedAssetBundles().count(name) > 0; }
    bool LoadAndWait(const std::string& name) {
        AssetBundleManager::LoadAssetBundle(name);
        // Waits for ui/common too, because ui/main is not usable before its dependency. For the
        // other bundles that part holds unless ui/common is loading anyway.
        return content.RunUntil([&] { return !Loading(name) && Loading("ui/common") == false; });
    }

    AssetTestContent content;
    TestBundle common, main, solo, bad;
};

std::string TextOf(const Engine::Ref<Engine::Object>& obj) {
    auto text = std::dynamic_pointer_cast<Engine::TextAsset>(obj);
    return text ? std::string(text->text()) : std::string("<none>");
}

} // namespace

TEST_F(AssetBundleManagerTest, TwoRequestsWhileLoadingThenTwoReleasesUnloadAfterTheSecond) {
    for (bool delay : {true, false}) {
        SCOPED_TRACE(delay ? "with delay" : "at once");
        // The counter keeps rising over the whole test, so each round compares with its own
        // starting value.
        const std::size_t reads = Engine::AssetBundle::fileReads();
        AssetBundleManager::LoadAssetBundle("ui/solo");
        AssetBundleManager::LoadAssetBundle("ui/solo");
        ASSERT_TRUE(Loading("ui/solo"));
        // The second request joins the load in progress: it adds a reference and starts no second
        // read.
        EXPECT_EQ(AssetBundleManager::downloadingWWWs().at("ui/solo").m_ReferencedCount, 2);
        ASSERT_TRUE(content.RunUntil([] { return !Loading("ui/solo"); }));
        EXPECT_EQ(Engine::AssetBundle::fileReads(), reads + 1);
        EXPECT_EQ(Count("ui/solo"), 2);
        // This reference keeps the bundle object reachable, so it can still be asked for its state
        // when the manager has dropped its entry.
        auto bundle = AssetBundleManager::loadedAssetBundles().at("ui/solo").m_AssetBundle;

        AssetBundleManager::UnloadAssetBundle("ui/solo", delay);
        EXPECT_EQ(Count("ui/solo"), 1);
        EXPECT_FALSE(bundle->isUnloaded());
        AssetBundleManager::UnloadAssetBundle("ui/solo", delay);
        EXPECT_EQ(Count("ui/solo"), 0);
        // The last release takes one of two ways: with a delay the bundle waits and stays open,
        // without one it is closed at once.
        EXPECT_EQ(Waiting("ui/solo"), delay);
        EXPECT_EQ(bundle->isUnloaded(), !delay);
        // The round with the delay runs first. A bundle left waiting would be revived by the next
        // round, which expects a load and one file read.
        AssetBundleManager::UnloadAssetBundle("ui/solo", false);  // flush a waiting one
        EXPECT_TRUE(bundle->isUnloaded());
    }
}

// Releases a waiting bundle a second time, now without delay, which ends its grace period at once
// and destroys the asset taken from it.
TEST_F(AssetBundleManagerTest, ReleaseWithoutDelayOfAWaitingBundleUnloadsItAndItsObjectsAtOnce) {
    ASSERT_TRUE(LoadAndWait("ui/main"));
    // LoadAsset takes a reference of its own besides the one from LoadAndWait, and passes it on to
    // the dependency, so both counts become 2.
    auto op = AssetBundleManager::LoadAsset("ui/main", "hello", nullptr, false);
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    auto asset = op->GetAsset();
    ASSERT_EQ(TextOf(asset), "main text");
    EXPECT_EQ(Count("ui/main"), 2);
    EXPECT_EQ(Count("ui/common"), 2);

    AssetBundleManager::UnloadAssetBundle("ui/main", true);
    AssetBundleManager::UnloadAssetBundle("ui/main", true);
    ASSERT_TRUE(Waiting("ui/main"));
    ASSERT_TRUE(Waiting("ui/common"));  // dependencies are always released with the delay
    // Waiting does not touch the loaded objects; they are lost only with the release below.
    EXPECT_FALSE(Engine::IsNull(asset));

    // Fetched first, as the release removes the entry from the waiting list.
    auto bundle = AssetBundleManager::unLoadedAssetBundles().at("ui/main").m_AssetBundle;
    AssetBundleManager::UnloadAssetBundle("ui/main", false);
    EXPECT_FALSE(Waiting("ui/main"));
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_TRUE(Engine::IsNull(asset));
    EXPECT_TRUE(Waiting("ui/common"));  // its references were given back already
}

TEST_F(AssetBundleManagerTest, ARequestWithinTheGracePeriodRevivesTheBundleWithoutReadingItsFile) {
    ASSERT_TRUE(LoadAndWait("ui/solo"));
    const std::size_t reads = Engine::AssetBundle::fileReads();
    auto op = AssetBundleManager::LoadAsset("ui/solo", "alone", nullptr, false);
    // The bundle is loaded already and the asset is not requested asynchronously, so one frame is
    // enough.
    content.player().Frame(0.1);
    ASSERT_TRUE(op->IsDone());
    auto asset = op->GetAsset();
    // Two releases for two references: one from LoadAndWait and one from LoadAsset.
    AssetBundleManager::UnloadAssetBundle("ui/solo", true);
    AssetBundleManager::UnloadAssetBundle("ui/solo", true);
    ASSERT_TRUE(Waiting("ui/solo"));

    LogCapture log;
    // 90 frames of 0.1 s stay below the grace period of 10 s, so the bundle must still be waiting.
    content.player().RunFrames(90, 0.1);  // 9 s of game time
    ASSERT_TRUE(Waiting("ui/solo"));
    AssetBundleManager::LoadAssetBundle("ui/solo");
    EXPECT_TRUE(log.Has(Engine::LogType::Log,
                        "[AssetBundleManager] ui/solo++++++++++++正准备释放，恢复到已加载完成列表++++++++++++++++"));
    EXPECT_FALSE(Waiting("ui/solo"));
    EXPECT_FALSE(Loading("ui/solo"));
    // The revived bundle starts again with the one reference of this request.
    EXPECT_EQ(Count("ui/solo"), 1);
    EXPECT_EQ(Engine::AssetBundle::fileReads(), reads);

    // Released again, it is closed 10 s later; its loaded objects stay usable.
    AssetBundleManager::UnloadAssetBundle("ui/solo", true);
    // 110 frames of 0.1 s are 11 s, enough to pass the 10 s. The close at the end of the period
    // leaves the asset alive, unlike a release without delay.
    content.player().RunFrames(110, 0.1);
    EXPECT_FALSE(Waiting("ui/solo"));
    EXPECT_FALSE(Engine::IsNull(asset));
    AssetBundleManager::LoadAssetBundle("ui/solo");
    // With the bundle closed, the same request has to go back to the file, which the read counter
    // confirms below.
    EXPECT_TRUE(Loading("ui/solo"));
    ASSERT_TRUE(content.RunUntil([] { return !Loading("ui/solo"); }));
    EXPECT_EQ(Engine::AssetBundle::fileReads(), reads + 1);
    EXPECT_EQ(Count("ui/solo"), 1);
}

// Holds back the file of ui/common so that ui/main finishes first, then checks that the manager
// does not hand out ui/main before its dependency is there.
TEST_F(AssetBundleManagerTest, ABundleIsNotHandedOutWhileADependencyIsStillLoading) {
    auto gate = std::make_shared<bool>(false);
    const std::string commonHash = common.hash;
    AssetBundleManager::set_bundleLoader([gate, commonHash](const std::string& path) {
        auto inner = Engine::AssetBundle::LoadFromFileAsync(path);
        // Bundle files are found by their hash, so the hash in the path tells which one is being
        // opened. The others load as usual.
        if (path.find(commonHash) == std::string::npos) return inner;
        auto gated = std::make_shared<GatedRequest>(inner, gate);
        // The wrapper is created here and not by the engine's loader, so it is handed to the
        // runtime here.
        Engine::Runtime::Current().Track(gated);
        return Engine::Ref<Engine::AssetBundleCreateRequest>(gated);
    });
    auto op = AssetBundleManager::LoadAsset("ui/main", "hello", nullptr, false);
    EXPECT_EQ(AssetBundleManager::dependencies().at("ui/main"), std::vector<std::string>{"ui/common"});
    ASSERT_TRUE(content.RunUntil([] { return !Loading("ui/main"); }));
    // A few more frames give the manager the chance to hand out ui/main too early.
    content.player().RunFrames(5);
    EXPECT_EQ(Count("ui/main"), 1);
    EXPECT_TRUE(Loading("ui/common"));
    std::string error;
    // Null with an empty error means not ready yet; a failed load would give a text. A caller can
    // therefore keep waiting.
    EXPECT_EQ(AssetBundleManager::GetLoadedAssetBundle("ui/main", error), nullptr);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(op->IsDone());
    // Releases are not counted while the dependency loads.
    AssetBundleManager::UnloadAssetBundle("ui/main", true);
    EXPECT_EQ(Count("ui/main"), 1);

    *gate = true;
    // The operation was started long before the gate opened and finishes without being requested
    // again.
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    EXPECT_EQ(TextOf(op->GetAsset()), "main text");
    EXPECT_EQ(TextOf(op->GetAsset<Engine::TextAsset>()), "main text");
}

// Covers two ways to fail: a file that cannot be opened as a bundle, and a name without any file.
// Both must finish their operations instead of leaving callers waiting.
TEST_F(AssetBundleManagerTest, AFileThatGivesNoBundleFailsTheNameForGood) {
    // ui/bad's file is there but is no bundle; ui/unknown is in neither the manifest nor the package.
    AssetBundleManager::AddAssetBundleManifestObj("Extra", nullptr);  // ignored
    LogCapture log;
    for (const char* name : {"ui/bad", "ui/unknown"}) {
        SCOPED_TRACE(name);
        auto op = AssetBundleManager::LoadAsset(name, "x", nullptr, true);
        ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
        // A failed operation still counts as done, so callers must be ready for a null asset.
        EXPECT_EQ(op->GetAsset(), nullptr);
        const std::string message = std::string(name) + " is not a valid asset bundle.";
        EXPECT_EQ(AssetBundleManager::downloadingErrors().at(name), message);
        EXPECT_TRUE(log.Has(Engine::LogType::Error, message));

        // A later request reads again, and the name stays failed.
        log.Clear();
        auto again = AssetBundleManager::LoadAllAssets(name, nullptr, false);
        // The operation and the second read are waited for separately, as the end of one does not
        // show that the other has ended.
        ASSERT_TRUE(content.RunUntil([&] { return again->IsDone() && !Loading(name); }));
        // No value at all, which differs from an empty list of assets.
        EXPECT_EQ(again->GetAllAssets(), std::nullopt);
        EXPECT_TRUE(log.Has(Engine::LogType::Warning, std::string("Valid asset bundle > ") + name));
        AssetBundleManager::UnloadAssetBundle(name, false);  // ignored
        // The release must not clear the recorded error.
        EXPECT_EQ(AssetBundleManager::downloadingErrors().count(name), 1u);
    }
}

// IsDone is asked again and again by callers, so a failure must be logged the first time and not
// on each call.
TEST_F(AssetBundleManagerTest, FailedOperationsLogOnceAndLeaveTheInProgressList) {
    auto op = AssetBundleManager::LoadAsset("ui/bad", "x", nullptr, false);
    LogCapture log;
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(op->IsDone());
    std::size_t lines = 0;
    for (const auto& l : log.Lines()) lines += l.type == Engine::LogType::Error && l.message == "ui/bad is not a valid asset bundle.";
    EXPECT_EQ(lines, 1u);
    // One more frame lets the manager drop the finished operation from its list.
    content.player().Frame();
    for (const auto& pending : AssetBundleManager::inProgressOperations()) EXPECT_NE(pending, op);
}

TEST_F(AssetBundleManagerTest, LoadsOneAssetOrAllAssetsAtOnceOrAsynchronously) {
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "at once");
        // The asset is stored as "hello", so this also shows that the lookup ignores case.
        auto one = AssetBundleManager::LoadAsset("ui/main", "HELLO", &Engine::TextAsset::StaticType(), async);
        auto all = AssetBundleManager::LoadAllAssets("ui/main", nullptr, async);
        // Even without async nothing is ready at this point, as no frame has run since the bundle
        // was requested.
        EXPECT_FALSE(one->IsDone());
        EXPECT_EQ(all->GetAllAssets(), std::nullopt);
        ASSERT_TRUE(content.RunUntil([&] { return one->IsDone() && all->IsDone(); }));
        EXPECT_EQ(TextOf(one->GetAsset()), "main text");
        auto assets = all->GetAllAssets<Engine::TextAsset>();
        ASSERT_TRUE(assets.has_value());
        // Both assets of ui/main, "hello" and "second", are text assets, so the filter by type
        // keeps both.
        ASSERT_EQ(assets->size(), 2u);
        // Each kind of operation answers only its own question: a request for all assets has no
        // single one to give, and the other way round.
        EXPECT_THROW(all->GetAsset(), Engine::NotImplementedException);
        EXPECT_THROW(one->GetAllAssets(), Engine::NotImplementedException);
        // Two requests need two releases. They close the bundle, so the next round starts from the
        // file again.
        AssetBundleManager::UnloadAssetBundle("ui/main", false);
        AssetBundleManager::UnloadAssetBundle("ui/main", false);
    }
    EXPECT_EQ(Count("ui/main"), 0);
}

TEST_F(AssetBundleManagerTest, LoadManifestForARegisteredNameCallsBackAtOnce) {
    // No operation is returned, since there is nothing to wait for; the service then calls back
    // within the call itself.
    EXPECT_EQ(AssetBundleManager::LoadManifest("Bundles"), nullptr);
    bool called = false;
    AssetService::LoadManifest("Bundles", [&] { called = true; });
    EXPECT_TRUE(called);

    // After a restart the still-open manifest bundle is reused: no file is read.
    const std::size_t reads = Engine::AssetBundle::fileReads();
    AssetService::instance()->Restart();
    called = false;
    AssetService::LoadManifest("Bundles", [&] { called = true; });
    // After the restart the name has to be registered again, and that takes frames even though the
    // bundle is still open in memory.
    EXPECT_FALSE(called);
    ASSERT_TRUE(content.RunUntil([&] { return called; }));
    EXPECT_NE(AssetBundleManager::GetAssetBundleManifest("Bundles"), nullptr);
    EXPECT_EQ(Engine::AssetBundle::fileReads(), reads);
}

// An update gives ui/solo new content under a new hash and leaves ui/common as it was. Bundles
// in their grace period are kept only where the hash stayed: a request right after the update
// must not be answered with the old content from memory. That holds for the manifest bundle
// too, however it was let go before the restart.
TEST_F(AssetBundleManagerTest, AnUpdateClosesTheBundlesInTheirGracePeriodWhoseHashItChanged) {
    for (bool manifestWithDelay : {false, true}) {
        SCOPED_TRACE(manifestWithDelay ? "manifest bundle released with the delay" : "manifest bundle closed");
        // The second round starts the service again, on the first manifest.
        AssetService::Init(nullptr);
        bool registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        ASSERT_TRUE(content.RunUntil([&] { return registered; }));

        ASSERT_TRUE(LoadAndWait("ui/solo"));
        ASSERT_TRUE(LoadAndWait("ui/common"));
        auto op = AssetBundleManager::LoadAsset("ui/solo", "alone", nullptr, false);
        ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
        auto oldAsset = op->GetAsset();
        ASSERT_EQ(TextOf(oldAsset), "solo text");
        auto oldSolo = AssetBundleManager::loadedAssetBundles().at("ui/solo").m_AssetBundle;
        // LoadAndWait and LoadAsset each hold a reference on ui/solo, so it takes two releases;
        // ui/common has one.
        for (int i = 0; i < 2; ++i) AssetBundleManager::UnloadAssetBundle("ui/solo", true);
        AssetBundleManager::UnloadAssetBundle("ui/common", true);
        ASSERT_TRUE(Waiting("ui/solo") && Waiting("ui/common"));
        // Uses up one second of the grace period, so that a period started afresh by the restart
        // can be told from one that runs on.
        content.player().RunFrames(10, 0.1);

        // The update: new files, the version record, then the restart and the new manifest.
        TestBundle solo2 = AssetTestContent::Bundle("ui/solo", {{"alone", "updated solo text"}});
        content.WriteUser(solo2);
        // The new manifest changes the hash of ui/solo alone. Its file name and the version record
        // below have to agree, as the record selects the manifest to read.
        content.WriteUser("Bundles_J_5_1", AssetTestContent::ManifestBytes({common, main, solo2, bad}));
        content.WriteUser("Version.txt", "1.2.5.1");
        AssetBundleManager::UnloadAssetBundle("Bundles", manifestWithDelay);
        EXPECT_EQ(Waiting("Bundles"), manifestWithDelay);
        AssetService::instance()->Restart();
        LogCapture log;
        registered = false;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
        ASSERT_TRUE(content.RunUntil([&] { return registered; }));
        EXPECT_EQ(AssetService::instance()->GetHashCode("ui/solo"), solo2.hash);
        // A manifest bundle kept waiting must not answer for the new version, or the old hashes
        // would stay in force.
        EXPECT_FALSE(Waiting("Bundles"));

        EXPECT_FALSE(Waiting("ui/solo"));
        // The old bundle is closed, but the asset taken from it stays usable for whoever still
        // holds it.
        EXPECT_TRUE(oldSolo->isUnloaded());
        EXPECT_EQ(TextOf(oldAsset), "solo text");  // objects taken from it stay, as after the grace period
        EXPECT_TRUE(log.Has(Engine::LogType::Log, "[AssetBundleManager] ui/solo: the content has changed since its "
                                                  "file was opened; closed instead of kept for reuse"));
        ASSERT_TRUE(Waiting("ui/common"));
        EXPECT_LT(AssetBundleManager::unLoadedAssetBundles().at("ui/common").m_Times, 9.5f);  // its period runs on

        const std::size_t reads = Engine::AssetBundle::fileReads();
        auto fresh = AssetBundleManager::LoadAsset("ui/solo", "alone", nullptr, false);
        ASSERT_TRUE(content.RunUntil([&] { return fresh->IsDone(); }));
        EXPECT_EQ(TextOf(fresh->GetAsset()), "updated solo text");
        // Exactly one read: the new file of ui/solo. ui/common kept its hash and is not opened
        // again.
        EXPECT_EQ(Engine::AssetBundle::fileReads(), reads + 1);
        AssetBundleManager::LoadAssetBundle("ui/common");
        EXPECT_EQ(Count("ui/common"), 1);
        EXPECT_EQ(Engine::AssetBundle::fileReads(), reads + 1);  // revived from memory

        // Back to the first content for the next round.
        std::filesystem::remove(content.userDir() / "Version.txt");
        std::filesystem::remove(content.userDir() / "Bundles_J_5_1");
    }
}

// Adds a bundle with a scene to the manifest and loads it, first in place of the current scene and
// then with another scene added to it.
TEST_F(AssetBundleManagerTest, LevelOperationSwitchesToTheSceneOfTheBundle) {
    Engine::BundleWriter writer;
    writer.Add("download", "Scene", R"({"objects": [{"name": "FromBundle"}]})");
    TestBundle scenes{"scenes/download", writer.Finish(), "", {}};
    // The hash covers the finished bytes, so it can be filled in only after the bundle is written.
    scenes.hash = Corvane::Crypto::Md5Hex(scenes.bytes);
    content.WriteUser(scenes);
    AssetService::instance()->Restart();
    content.WriteUser("Bundles_J_5_0", AssetTestContent::ManifestBytes({common, main, solo, bad, scenes}));
    // The manifest keeps its name and version here, so an open manifest bundle would be reused and
    // the added scene would stay unknown.
    AssetBundleManager::UnloadAssetBundle("Bundles", false);  // read the new manifest file
    bool registered = false;
    AssetService::LoadManifest("Bundles", [&] { registered = true; });
    ASSERT_TRUE(content.RunUntil([&] { return registered; }));

    LogCapture log;
    auto op = AssetBundleManager::LoadLevelAsync("scenes/download", "download", false);
    // This line is logged at error level for an ordinary load; it does not mean that the operation
    // failed.
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "[AssetBundleManager] Loading download from scenes/download bundle"));
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    EXPECT_TRUE(log.Has(Engine::LogType::Log, "[正式同步加载场景资源] ：download"));
    auto* scene = Engine::Runtime::Current().scenes().GetActiveScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name(), "download");
    EXPECT_NE(Engine::GameObject::Find("FromBundle"), nullptr);
    // The manager's own object must survive the change of scene, as it carries on with the
    // loading.
    EXPECT_NE(Engine::GameObject::Find("AssetBundleManager"), nullptr);

    // Additive, and with no document of that name: an empty scene is added.
    auto added = AssetBundleManager::LoadLevelAsync("ui/solo", "extra", true);
    ASSERT_TRUE(content.RunUntil([&] { return added->IsDone(); }));
    EXPECT_NE(Engine::Runtime::Current().scenes().GetSceneByName("extra"), nullptr);
    // The object from the first scene is still there, which shows that the scene was added and did
    // not replace the other.
    EXPECT_NE(Engine::GameObject::Find("FromBundle"), nullptr);

    EXPECT_EQ(AssetBundleManager::LoadLevelSync("ui/solo", "extra", false), nullptr);
}

// Without a registered manifest no load can start. The operation must then end with an error,
// since nothing would ever complete it.
TEST(AssetBundleManager, OperationsThatCanNeverFinishEndWithAnError) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    content.Start();
    AssetService::Init(nullptr);
    LogCapture log;
    auto op = AssetBundleManager::LoadAsset("ui/main", "x", nullptr, true);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "Please initialize AssetBundleManifest"));
    EXPECT_TRUE(AssetBundleManager::downloadingWWWs().empty());
    content.player().Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->IsDone());
    const std::string message = "ui/main cannot be loaded: Please initialize AssetBundleManifest";
    // The cast reaches the error text, which the returned type does not offer here.
    EXPECT_EQ(std::dynamic_pointer_cast<AssetBundleLoadAssetOperationFull>(op)->downloadingError(), message);
    std::size_t lines = 0;
    for (const auto& m : log.Messages()) lines += m == message;
    // One line, although IsDone was called twice after the failure.
    EXPECT_EQ(lines, 1u);
}

TEST(AssetBundleManager, InitializeStartsClean) {
    AssetTestContent content;
    content.Start();
    AssetBundleManager::Initialize();
    // With true the load starts without a registered manifest, unlike the request in the test
    // above, so there is something in progress for the second Initialize to clear.
    AssetBundleManager::LoadAssetBundle("ui/x", true);
    EXPECT_FALSE(AssetBundleManager::downloadingWWWs().empty());
    AssetBundleManager::Initialize();
    EXPECT_TRUE(AssetBundleManager::downloadingWWWs().empty());
    EXPECT_FALSE(AssetBundleManager::SimulateAssetBundleInEditor());
    EXPECT_EQ(AssetBundleManager::logMode(), AssetBundleManager::LogMode::All);
    int managers = 0;
    // Counts the live manager objects in all loaded scenes. Destroyed ones are left out, since
    // they may still be listed; two calls of Initialize must leave a single one.
    for (auto* scene : Engine::Runtime::Current().scenes().AllLoadedScenes())
        for (auto& root : scene->GetRootGameObjects()) managers += root->name() == "AssetBundleManager" && !root->IsDestroyed();
    EXPECT_EQ(managers, 1);
}
