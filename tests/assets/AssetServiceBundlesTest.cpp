#include <gtest/gtest.h>

#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "engine/resources/TextAsset.h"
#include "schedule/ThreadPool.h"
#include "support/LogCapture.h"

using namespace Corvane::Service;
using AssetBundles::AssetBundleManager;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;
using CorvaneTest::TestBundle;
using Names = std::vector<std::string>;

namespace {

struct VerifyRecord {
    std::vector<int> progress;
    int endCalls = 0;
    Names missing;
};

void Verify(Names names, Names hashes, VerifyRecord& r) {
    AssetService::VerifyBundles(
        std::move(names), std::move(hashes), [&r](std::int32_t n) { r.progress.push_back(n); },
        [&r](Names missing) {
            ++r.endCalls;
            r.missing = std::move(missing);
        });
}

} // namespace

// In the editors the worker pool runs the check inline, so the loop has finished before the
// routine first looks: no progress call, and the end call one frame later.
TEST(AssetServiceVerifyBundles, EndCallComesOneFrameAfterTheCheckFinished) {
    AssetTestContent content(Engine::RuntimePlatform::LinuxEditor);
    TestBundle packaged = AssetTestContent::Bundle("ui/packaged", {{"a", "1"}});
    TestBundle downloaded = AssetTestContent::Bundle("ui/downloaded", {{"a", "2"}});
    content.SetResource("Version", "1.2.5.0");
    content.SetInAppBundles({packaged});
    content.persistent().Write("bundles/" + downloaded.hash, downloaded.bytes);
    auto& player = content.Start();
    AssetService::Init(nullptr);
    EXPECT_EQ(AssetService::instance()->userBundlesDir(), content.persistent().path().string() + "/bundles/");

    struct Case {
        Names names, hashes, missing;
    } cases[] = {
        {{}, {}, {}},
        {{"ui/downloaded", "ui/gone", "ui/packaged", "ui/nohash"},
         {downloaded.hash, packaged.hash, packaged.hash},
         {"ui/gone", "ui/nohash"}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        VerifyRecord r;
        Verify(c.names, c.hashes, r);
        EXPECT_TRUE(r.progress.empty());
        EXPECT_EQ(r.endCalls, 0);
        player.Frame();
        EXPECT_EQ(r.endCalls, 1);
        EXPECT_EQ(r.missing, c.missing);
        player.RunFrames(3);
        EXPECT_EQ(r.endCalls, 1);
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_TRUE(log.Has("check " + std::to_string(i) + " == >" + c.names[i]));
    }
}

TEST(AssetServiceVerifyBundles, ProgressIsReportedEachFrameUntilTheWorkerHasFinished) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    Names names, hashes;
    for (int i = 0; i < 200; ++i) {
        TestBundle b = AssetTestContent::Bundle("b" + std::to_string(i), {{"a", std::to_string(i)}});
        if (i % 2 == 0) content.WriteUser(b);
        names.push_back(b.name);
        hashes.push_back(b.hash);
    }
    content.SetInAppBundles({});
    auto& player = content.Start();
    AssetService::Init(nullptr);

    VerifyRecord r;
    Verify(names, hashes, r);
    const bool seenUnfinished = !r.progress.empty();
    ASSERT_TRUE(Corvane::Pools::ThreadPool::WaitForIdle(std::chrono::seconds(10)));
    const std::size_t progressCalls = r.progress.size();
    const int endFrame = seenUnfinished ? 2 : 1;
    for (int frame = 1; frame <= 3; ++frame) {
        player.Frame();
        EXPECT_EQ(r.endCalls, frame >= endFrame ? 1 : 0) << frame;
    }
    EXPECT_EQ(r.progress.size(), progressCalls);  // none once the end was seen
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    for (int p : r.progress) EXPECT_LE(p, 200);
    ASSERT_EQ(r.missing.size(), 100u);
    for (std::size_t i = 0; i < r.missing.size(); ++i) EXPECT_EQ(r.missing[i], "b" + std::to_string(2 * i + 1));
}

TEST(AssetService, LoadBundleFromFileAsyncOpensAFileOutsideTheManager) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle b = AssetTestContent::Bundle("ui/loose", {{"a", "loose"}});
    content.WriteUser(b);
    content.Start();
    AssetService::Init(nullptr);

    Engine::Ref<Engine::AssetBundle> got;
    int calls = 0;
    AssetService::LoadBundleFromFileAsync((content.userDir() / b.hash).string(), [&](Engine::Ref<Engine::AssetBundle> x) {
        ++calls;
        got = std::move(x);
    });
    ASSERT_TRUE(content.RunUntil([&] { return calls > 0; }));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Engine::TextAsset>(got->LoadAsset("a"))->text(), "loose");
    EXPECT_TRUE(AssetBundleManager::loadedAssetBundles().empty());

    calls = 0;
    AssetService::LoadBundleFromFileAsync((content.userDir() / "missing").string(),
                                          [&](Engine::Ref<Engine::AssetBundle> x) {
                                              ++calls;
                                              got = std::move(x);
                                          });
    ASSERT_TRUE(content.RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(got, nullptr);
}

// The boot path: the manifest and a bundle shipped in the package, the user directory empty.
TEST(AssetService, LoadsTheManifestAndBundlesFromThePackage) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle ui = AssetTestContent::Bundle("ui/main", {{"hello", "packaged"}});
    content.SetInAppBundles({ui});
    content.WritePackage(ui);
    content.WritePackage("Bundles_J_5_0", AssetTestContent::ManifestBytes({ui}));
    content.Start();
    bool booted = false, registered = false;
    AssetService::Init([&] {
        booted = true;
        AssetService::LoadManifest("Bundles", [&] { registered = true; });
    });
    EXPECT_TRUE(booted);
    EXPECT_FALSE(registered);
    ASSERT_TRUE(content.RunUntil([&] { return registered; }));
    auto op = AssetBundleManager::LoadAsset("ui/main", "hello", nullptr, true);
    ASSERT_TRUE(content.RunUntil([&] { return op->IsDone(); }));
    auto text = op->GetAsset<Engine::TextAsset>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "packaged");
    EXPECT_EQ(AssetBundleManager::loadedAssetBundles().at("ui/main").m_AssetBundle->source(),
              content.packageBundlesDir().string() + "/" + ui.hash);
}
