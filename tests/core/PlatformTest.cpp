/*
 * The tests compare the paths and URLs that Platform builds with a table of expected values, one
 * row per runtime platform. They switch platforms on a running player through
 * Application::set_platform, so the results must follow the current setting and not a value kept
 * from before. Expected texts contain placeholders that Expand fills with the player's real
 * directories. A derived fixture changes the user directory to check the form of the bundle URL on
 * devices.
 */
#include "core/Platform.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/prefs/PlayerPrefs.h"
#include "engine/runtime/Application.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

using Corvane::Platform;
using Engine::RuntimePlatform;

// A player on a package directory, so that D, S and P are three distinct real paths.
class PlatformTest : public ::testing::Test {
protected:
    // persistentRel is the user directory's path below m_home, which lets a derived fixture choose
    // how the persistent path ends.
    explicit PlatformTest(std::string persistentRel = "user")
        : m_player(CorvaneTest::SteppedPlayerOptions{m_package.path(), m_home / persistentRel}) {}

    // Replaces {D}, {S} and {P} with the host's directories.
    static std::string Expand(std::string text) {
        // The directories are read from Application on each call, because they are temporary and
        // known only while the player runs.
        const std::pair<const char*, std::string> values[] = {{"{D}", Engine::Application::dataPath()},
                                                              {"{S}", Engine::Application::streamingAssetsPath()},
                                                              {"{P}", Engine::Application::persistentDataPath()}};
        for (const auto& [token, value] : values)
            for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
                text.replace(at, 3, value);
        return text;
    }

    // Both directories must be declared before m_player: members are initialized in declaration
    // order, and the player's options use their paths. They are also removed after the player is
    // destroyed.
    CorvaneTest::TempDir m_package;
    CorvaneTest::TempDir m_home;
    CorvaneTest::SteppedPlayer m_player;
};

// The expected results for one platform. The texts are plain literals with placeholders, so the
// table can be a constant that exists before any player does.
struct Row {
    RuntimePlatform platform;
    bool isMobile;
    const char* platformName;
    const char* streamingAssetsPath;
    const char* streamingAssetsUrl;
    const char* persistentDataPath;
    const char* persistentDataUrl;
    const char* runtimeAssetsPath;
    const char* runtimeAssetsUrl;
};

// The editors' platformName comes from a preference; with none stored it is "Windows".
const Row kRows[] = {
    {RuntimePlatform::OSXEditor, false, "Windows", "{S}/", "{S}/", "{S}/", "file://{S}/", "{P}/bundles/",
     "file://{P}/bundles/"},
    {RuntimePlatform::WindowsEditor, false, "Windows", "{S}/", "{S}/", "{S}/", "file://{S}/", "{P}/bundles/",
     "file://{P}/bundles/"},
    {RuntimePlatform::LinuxEditor, false, "Windows", "{S}/", "{S}/", "{S}/", "file://{S}/", "{P}/bundles/",
     "file://{P}/bundles/"},
    {RuntimePlatform::OSXPlayer, false, "OSX", "{S}/", "{S}/", "{P}/", "file://{P}/", "{P}/assets/bundles/",
     "file://{P}/assets/bundles/"},
    {RuntimePlatform::WindowsPlayer, false, "Windows", "{S}/", "{S}/", "{P}/", "file://{P}/", "{P}/assets/bundles/",
     "file://{P}/assets/bundles/"},
    {RuntimePlatform::LinuxPlayer, false, "Linux", "{S}/", "{S}/", "{P}/", "file://{P}/", "{P}/assets/bundles/",
     "file://{P}/assets/bundles/"},
    {RuntimePlatform::IPhonePlayer, true, "iOS", "{D}/Raw/", "{D}/Raw/", "{P}/", "file://{P}/", "{P}/assets/bundles/",
     "file://{P}/assets/bundles/"},
    // No streaming-assets path on Android: its content is only reachable by URL into the archive.
    {RuntimePlatform::Android, true, "Android", "", "jar:file://{D}!/assets/", "{P}/", "file://{P}/",
     "{P}/assets/bundles/", "file://{P}/assets/bundles/"},
    // Any platform without rules: empty paths, bare scheme URLs.
    {RuntimePlatform::WebGLPlayer, false, "Unknown", "", "", "", "file://", "", "file://"},
};

TEST_F(PlatformTest, EveryRowFollowsItsRuleAndSwitchesWithThePlatform) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(Engine::RuntimePlatformName(row.platform));
        // All rows share one player, so a result cached for an earlier platform would fail at the
        // next row that differs.
        Engine::Application::set_platform(row.platform);
        EXPECT_EQ(Platform::isMobile(), row.isMobile);
        EXPECT_EQ(Platform::platformName(), row.platformName);
        EXPECT_EQ(Platform::streamingAssetsPath(), Expand(row.streamingAssetsPath));
        EXPECT_EQ(Platform::streamingAssetsUrl(), Expand(row.streamingAssetsUrl));
        // In the editor rows this is the streaming directory and not {P}, although the runtime
        // assets of those rows do lie under {P}.
        EXPECT_EQ(Platform::persistentDataPath(), Expand(row.persistentDataPath));
        EXPECT_EQ(Platform::persistentDataUrl(), Expand(row.persistentDataUrl));
        EXPECT_EQ(Platform::runtimeAssetsPath(), Expand(row.runtimeAssetsPath));
        EXPECT_EQ(Platform::runtimeAssetsUrl(), Expand(row.runtimeAssetsUrl));
        // The bundle path and URL are expected to equal the runtime assets ones, so the table has
        // no columns of their own for them.
        EXPECT_EQ(Platform::runtimeAssetBundlePath(), Expand(row.runtimeAssetsPath));
        EXPECT_EQ(Platform::runtimeAssetBundleUrl(), Expand(row.runtimeAssetsUrl));
        EXPECT_FALSE(Platform::SimulateAssetBundleInEditor());
    }
}

TEST_F(PlatformTest, EditorPlatformNameIsTheStoredPreference) {
    Engine::Application::set_platform(RuntimePlatform::WindowsEditor);
    EXPECT_EQ(Platform::platformName(), Platform::Windows);

    // The preference is stored after platformName() was already called once, so the next call must
    // read it again.
    Engine::PlayerPrefs::Current().SetString("editorsettings.platform.name", "Android");
    EXPECT_EQ(Platform::platformName(), "Android");
    Engine::Application::set_platform(RuntimePlatform::OSXEditor);
    EXPECT_EQ(Platform::platformName(), "Android");
    // A player ignores the editor's preference.
    Engine::Application::set_platform(RuntimePlatform::WindowsPlayer);
    // "Android" is still stored here, so "Windows" can come only from the player's own rule.
    EXPECT_EQ(Platform::platformName(), "Windows");
}

// A device whose user directory is .../data/x.
class PlatformOnDeviceTest : public PlatformTest {
protected:
    PlatformOnDeviceTest() : PlatformTest("data/x") {}
};

TEST_F(PlatformOnDeviceTest, BundlePathIsUnderAssetsAndItsUrlHasThreeSlashes) {
    const std::string p = Engine::Application::persistentDataPath();
    // Asserted first because the expected values below are built from p; it confirms that the
    // directory given to the fixture reached the engine.
    ASSERT_TRUE(p.ends_with("/data/x")) << p;
    for (RuntimePlatform platform : {RuntimePlatform::Android, RuntimePlatform::IPhonePlayer}) {
        SCOPED_TRACE(Engine::RuntimePlatformName(platform));
        Engine::Application::set_platform(platform);
        EXPECT_EQ(Platform::runtimeAssetBundlePath(), p + "/assets/bundles/");
        EXPECT_EQ(Platform::runtimeAssetBundleUrl(), "file://" + p + "/assets/bundles/");
        EXPECT_TRUE(Platform::runtimeAssetBundleUrl().starts_with("file:///"));
    }
}

} // namespace
