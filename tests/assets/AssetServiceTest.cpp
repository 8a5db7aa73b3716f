/*
 * Tests how AssetService starts, settles on a version and turns bundle names into file paths. Init
 * compares the package's version with the installed Version.txt and a marker file, which decides
 * the current numbers and whether the user directory is cleared. Those numbers then choose the
 * manifest file, and a registered manifest supplies the hash by which a bundle is looked up, first
 * in the user directory and then in the package. Tests therefore write their files before Start
 * and Init, or call Restart after changing them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "assets/AssetBundleManager.h"
#include "assets/AssetService.h"
#include "assets/AssetTestContent.h"
#include "core/Platform.h"
#include "engine/bundles/AssetBundleManifest.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/scenes/SceneManager.h"
#include "pools/GameObjectsPool.h"
#include "support/LogCapture.h"

using namespace Corvane;
using namespace Corvane::Service;
using AssetBundles::AssetBundleManager;
using CorvaneTest::AssetTestContent;
using CorvaneTest::LogCapture;
using CorvaneTest::TestBundle;

namespace {

// Reads in binary mode so that line ends compare exactly. A file that cannot be opened gives "",
// the same as an empty one.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string CurrentVersion() {
    auto* s = AssetService::instance();
    return std::to_string(s->OsEnum()) + "." + std::to_string(s->ChanelEnum()) + "." +
           std::to_string(s->MainVersion()) + "." + std::to_string(s->SubVersion());
}

// Builds the manifest object straight from its document, without a bundle file or a load, so tests
// can register it at once. The cast gives null if the document creates another type.
Engine::Ref<Engine::AssetBundleManifest> Manifest(const std::vector<TestBundle>& bundles) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& b : bundles) list.push_back({{"name", b.name}, {"hash", b.hash}, {"dependencies", b.dependencies}});
    nlohmann::json doc = {{"type", "AssetBundleManifest"}, {"fields", {{"bundles", list}}}};
    return std::dynamic_pointer_cast<Engine::AssetBundleManifest>(
        Engine::CreateFromDocument(doc.dump(), "AssetBundleManifest"));
}

} // namespace

TEST(AssetService, InitCreatesTheServiceObjectsAndCallsBackOnceTheBundleListIsRead) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle ui = AssetTestContent::Bundle("ui/main", {{"hello", "hi"}});
    content.SetInAppBundles({ui});
    auto& player = content.Start();
    player->scenes().RegisterBuiltinScene("Other", nullptr);

    int calls = 0;
    AssetService::Init([&] { ++calls; });
    // No frame has been run, so the callback must have come from within Init.
    EXPECT_EQ(calls, 1);
    ASSERT_NE(AssetService::instance(), nullptr);
    EXPECT_EQ(AssetService::instance()->servicename(), "AssetService");
    EXPECT_EQ(AssetService::instance()->inAppBundle2HashDict(), (std::map<std::string, std::string>{{"ui/main", ui.hash}}));
    EXPECT_EQ(AssetService::instance()->userBundlesDir(), content.persistent().path().string() + "/assets/bundles/");
    EXPECT_EQ(AssetService::instance()->userBundlesDir(), Platform::runtimeAssetBundlePath());
    // Changing the scene before looking for the objects shows that they outlive the scene in which
    // Init created them.
    player->scenes().LoadScene("Other");
    for (const char* name : {"AssetService", "BundleObjectPool", "AssetBundleManager"})
        EXPECT_NE(Engine::GameObject::Find(name), nullptr) << name;
    EXPECT_EQ(Engine::GameObject::Find("AssetService")->GetComponent<AssetService>().get(), AssetService::instance());
    EXPECT_NE(Engine::GameObject::Find("BundleObjectPool")->GetComponent<GameObjectsPool>(), nullptr);
    EXPECT_NE(Engine::GameObject::Find("AssetBundleManager")->GetComponent<AssetBundleManager>(), nullptr);
}

TEST(AssetService, WithoutABundleListTheBootStopsWithAnError) {
    // An empty resource, none at all, and one that is not JSON. All three leave the dictionary
    // empty and withhold the callback, which keeps the boot from going on.
    for (const char* list : std::initializer_list<const char*>{"", nullptr, "{not json"}) {
        AssetTestContent content;
        content.SetResource("Version", "1.2.5.0");
        if (list) content.SetResource("InAppBundleInfoSet", list);
        content.Start();
        LogCapture log;
        bool called = false;
        AssetService::Init([&] { called = true; });
        EXPECT_FALSE(called);
        EXPECT_TRUE(AssetService::instance()->inAppBundle2HashDict().empty());
        // Text that cannot be parsed has its own message; an empty resource is reported like an
        // absent one.
        if (list && *list) {
            EXPECT_TRUE(log.Contains("\"InAppBundleInfoSet\" is not a bundle list"));
        } else {
            EXPECT_TRUE(log.Has(Engine::LogType::Error, "找不到在App里面的BundleHash"));
        }
    }
}

// The installed version against the package's.
TEST(AssetService, VersionReconciliation) {
    struct Case {
        const char* what;
        const char* package;
        const char* installed;  // Version.txt; null: none
        const char* marker;     // marker file in the user directory; null: none
        const char* current;
        const char* record;     // Version.txt afterwards
        bool cleared;
        const char* log;        // a line expected, if any
    } cases[] = {
        {"first start", "1.2.5.0", nullptr, nullptr, "1.2.5.0", "1.2.5.0", false, nullptr},
        {"higher package main", "1.2.6.0", "1.2.5.3", "Bundles_J_5_3", "1.2.6.0", "1.2.6.0", true,
         "测试覆盖安装 6 == >5 2 ==> 2"},
        {"other channel", "1.3.5.0", "1.2.5.3", "Bundles_J_5_3", "1.3.5.0", "1.3.5.0", true,
         "测试覆盖安装 5 == >5 2 ==> 3"},
        {"installed newer with marker", "1.2.5.0", "1.2.5.3", "Bundles_J_5_3", "1.2.5.3", "1.2.5.3", false,
         "测试覆盖安装 5 == >5 2 ==> 2"},
        {"installed newer without marker", "1.2.5.0", "1.2.5.3", "Bundles_J_5_2", "1.2.5.0", "1.2.5.3", false, nullptr},
        {"installed main higher with marker", "1.2.5.0", "4.2.7.1", "Bundles_J_7_1", "4.2.7.1", "4.2.7.1", false, nullptr},
        {"empty record", "1.2.5.0", "", "Bundles_J_5_3", "1.2.5.0", "", false, nullptr},
        {"record with a line end", "1.2.5.0", "1.2.5.3\n", "Bundles_J_5_3", "1.2.5.3", "1.2.5.3\n", false, nullptr},
        {"damaged record", "1.2.5.0", "1.2.x.3", "Bundles_J_5_3", "1.2.5.0", "1.2.5.0", true,
         "The installed Version.txt is not a version text: \"1.2.x.3\"; the user bundle directory is reset"},
        {"short record", "1.2.5.0", "1.2.5", nullptr, "1.2.5.0", "1.2.5.0", true, nullptr},
        {"damaged package version", "1.2", nullptr, nullptr, "0.0.0.0", "0.0.0.0", false,
         "The package resource \"Version\" is not a version text (os.channel.main.sub): \"1.2\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AssetTestContent content;
        content.SetResource("Version", c.package);
        content.SetInAppBundles({});
        // Null means that no file is written, while "" writes an empty one; the table tells the
        // two apart.
        if (c.installed) content.WriteUser("Version.txt", c.installed);
        if (c.marker) content.WriteUser(c.marker, "manifest");
        // Stands for any earlier download: its absence after Init shows that the directory was
        // cleared.
        content.WriteUser("kept", "a downloaded file");
        content.Start();
        // Created before Init, whose messages are the ones being checked.
        LogCapture log;
        AssetService::Init(nullptr);
        EXPECT_EQ(CurrentVersion(), c.current);
        // Compared byte for byte, so the row with a line end also shows that a usable record is
        // not rewritten.
        EXPECT_EQ(ReadFile(content.userDir() / "Version.txt"), c.record);
        EXPECT_EQ(std::filesystem::exists(content.userDir() / "kept"), !c.cleared);
        if (c.log) {
            EXPECT_TRUE(log.Has(c.log)) << c.log;
        }
    }
}

TEST(AssetService, RestartTakesTheVersionNowInstalledAndForgetsTheManifests) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    content.SetInAppBundles({});
    content.Start();
    AssetService::Init(nullptr);
    // Registered so that there is something for Restart to forget.
    AssetBundleManager::AddAssetBundleManifestObj("Bundles", Manifest({}));
    ASSERT_EQ(CurrentVersion(), "1.2.5.0");

    // What the update flow leaves behind after a download.
    content.WriteUser("Version.txt", "1.2.5.3");
    // Both files are needed: without the marker for 5.3 the service would stay at the package's
    // 1.2.5.0.
    content.WriteUser("Bundles_J_5_3", "manifest");
    AssetService::instance()->Restart();
    EXPECT_EQ(CurrentVersion(), "1.2.5.3");
    EXPECT_TRUE(AssetBundleManager::assetBundleManifests().empty());
}

TEST(AssetService, VersionNumbersCanBeSetByCallers) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    content.Start();
    AssetService::Init(nullptr);
    auto* s = AssetService::instance();
    // Four different values, so a setter or getter that mixed up two of the numbers would show.
    s->set_OsEnum(9);
    s->set_ChanelEnum(8);
    s->set_MainVersion(7);
    s->set_SubVersion(6);
    EXPECT_EQ(CurrentVersion(), "9.8.7.6");
    // The manifest's file follows the numbers.
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ignored", true), Platform::streamingAssetsUrl() + "Bundles/Bundles_J_7_6");
}

TEST(AssetService, ManifestPathIsTheCurrentVersionsMarkerWhateverTheName) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    content.Start();
    AssetService::Init(nullptr);
    auto* s = AssetService::instance();
    const std::string packaged = Platform::streamingAssetsUrl() + "Bundles/Bundles_J_5_0";
    EXPECT_EQ(s->GetAssetBundleFullHashPath("Bundles", true), packaged);  // not tested for existence
    EXPECT_EQ(s->GetAssetBundleFullHashPath("anything", true), packaged);
    content.WriteUser("Bundles_J_5_0", "manifest");
    // The user copy wins as soon as it exists. Paths are compared as text, and
    // runtimeAssetBundlePath() already ends in a slash, so the expected path has two in a row.
    EXPECT_EQ(s->GetAssetBundleFullHashPath("anything", true), Platform::runtimeAssetBundlePath() + "/Bundles_J_5_0");
}

TEST(AssetService, BundlePathPrefersTheUserCopyAndTakesThePackageOnlyWhileItsHashIsCurrent) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle v1 = AssetTestContent::Bundle("ui/main", {{"hello", "one"}});
    TestBundle v2 = AssetTestContent::Bundle("ui/main", {{"hello", "two"}});
    // The list and the package file both hold v1 and stay that way throughout; only the manifest
    // and the user files change below.
    content.SetInAppBundles({v1});
    content.WritePackage(v1);
    content.Start();
    AssetService::Init(nullptr);
    auto* s = AssetService::instance();
    LogCapture log;

    // Without a manifest every hash is "", so nothing is found.
    EXPECT_EQ(s->GetHashCode("ui/main"), "");
    // The packaged file exists and is listed, but without a hash from a manifest the lookup cannot
    // reach it.
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ui/main", false), std::nullopt);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "在用户目录以及StreamingAssets中都找不到bundle  名字为ui/main"));

    AssetBundleManager::AddAssetBundleManifestObj("Bundles", Manifest({v1}));
    EXPECT_EQ(s->GetHashCode("ui/main"), v1.hash);
    // Drops the messages of the failed lookup, so the next expectations see only those of the
    // successful one.
    log.Clear();
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ui/main", false), Platform::streamingAssetsUrl() + "Bundles/" + v1.hash);
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "False"));
    EXPECT_TRUE(log.Has(Engine::LogType::Error, "代码路径：" + Platform::runtimeAssetBundlePath() + "/" + v1.hash));
    content.WriteUser(v1);
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ui/main", false), Platform::runtimeAssetBundlePath() + "/" + v1.hash);

    // A new manifest moves the bundle to a new hash: the packaged file no longer counts.
    AssetService::instance()->Restart();
    AssetBundleManager::AddAssetBundleManifestObj("Bundles", Manifest({v2}));
    // Copies of v1 still lie in both directories, but the manifest now asks for v2's hash and the
    // package's list names v1's. An outdated bundle is not used in its place.
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ui/main", false), std::nullopt);
    content.WriteUser(v2);
    EXPECT_EQ(s->GetAssetBundleFullHashPath("ui/main", false), Platform::runtimeAssetBundlePath() + "/" + v2.hash);
}

TEST(AssetService, CheckUserBundleDirOrAppExistBundle) {
    AssetTestContent content;
    content.SetResource("Version", "1.2.5.0");
    TestBundle packaged = AssetTestContent::Bundle("ui/packaged", {{"a", "1"}});
    TestBundle downloaded = AssetTestContent::Bundle("ui/downloaded", {{"a", "2"}});
    content.SetInAppBundles({packaged});
    content.WriteUser(downloaded);
    content.Start();
    AssetService::Init(nullptr);
    auto* s = AssetService::instance();
    // Captured from here so that the path logged by the first check can be compared.
    LogCapture log;
    EXPECT_TRUE(s->CheckUserBundleDirOrAppExistBundle("ui/downloaded", downloaded.hash));
    EXPECT_TRUE(log.Has("检查更新。。。。" + s->userBundlesDir() + downloaded.hash));
    EXPECT_TRUE(s->CheckUserBundleDirOrAppExistBundle("ui/packaged", packaged.hash));
    // Shifting the hash by one character keeps its length but names no file and does not match the
    // listed hash. A known bundle name alone is not enough.
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/packaged", downloaded.hash.substr(1) + "0"));
    // The reverse: the hash is in the package's list, but under another name.
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/other", packaged.hash));
    EXPECT_FALSE(s->CheckUserBundleDirOrAppExistBundle("ui/other", ""));  // the directory itself is no file
}
