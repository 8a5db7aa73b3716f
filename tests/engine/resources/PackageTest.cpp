/*
 * Checks how a package directory turns into named resources and how preferences survive from one
 * player to the next. Each test works on real files in a temporary directory and hands its path to
 * a SteppedPlayer, whose runtime then answers the static Resources, Application and PlayerPrefs
 * calls. Bad content is expected to end in a log entry and a null or empty result, while a missing
 * package throws.
 */
#include <gtest/gtest.h>

#include "engine/base/Exceptions.h"

#include "engine/prefs/PlayerPrefs.h"
#include "engine/resources/Package.h"
#include "engine/resources/TextAsset.h"
#include "engine/runtime/Application.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
using namespace CorvaneTest;

// Only a dot inside the last path segment starts an extension, and not when it is that segment's
// first character: "a.b/c" and "Lua/.hidden" stay whole.
TEST(Package, ResourceNamesDropTheLastExtension) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"Version.txt", "Version"},
        {"Version", "Version"},
        {"Settings.asset", "Settings"},
        {"key_ras.pub", "key_ras"},
        {"Lua/Basic/Main.lua.bytes", "Lua/Basic/Main.lua"},
        {"Lua/.hidden", "Lua/.hidden"},
        {"a.b/c", "a.b/c"},
    };
    for (const auto& c : cases) EXPECT_EQ(Package::ResourceNameOf(c.path), c.name) << c.path;
}

TEST(Package, EmbeddedResourcesLoadByNameAsTextOrDataAssets) {
    TempDir dir;
    dir.Write("Resources/Version.txt", "1.2.3");
    // The length is passed because the data holds a zero byte; a plain literal would end there,
    // after two bytes.
    dir.Write("Resources/Lua/Basic/Main.lua.bytes", std::string("\x01\x02\x00\x03", 4));
    dir.Write("Resources/Broken.asset", "{");
    SteppedPlayer player({.packagePath = dir.path()});
    auto version = Resources::Load<TextAsset>("Version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "1.2.3");
    EXPECT_EQ(Resources::Load("Version"), version);  // the same object each time
    auto script = Resources::Load<TextAsset>("Lua/Basic/Main.lua");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->bytes().size(), 4u);
    EXPECT_EQ(Resources::Load("Missing"), nullptr);
    // Capturing starts after the player is up, so the one error counted comes from loading the
    // broken asset, not from opening the package.
    LogCapture log;
    EXPECT_EQ(Resources::Load("Broken"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);

    EXPECT_EQ(Application::dataPath(), dir.path().string());
    EXPECT_EQ(Application::streamingAssetsPath(), dir.path().string() + "/StreamingAssets");
}

TEST(Package, OpeningAMissingPackageFails) {
    EXPECT_THROW(Package::Open("/nonexistent/corvane/package"), IOException);
}

TEST(PlayerPrefs, ValuesPersistInThePersistentDataDirectory) {
    TempDir persistent;
    {
        // The first player must be gone before the second is made, since its values reach the file
        // only when it ends.
        SteppedPlayer player({.persistentDataPath = persistent.path()});
        auto& prefs = PlayerPrefs::Current();
        prefs.SetString("editorsettings.platform.name", "OSX");
        prefs.SetInt("level", 7);
        prefs.SetFloat("volume", 0.5f);
        EXPECT_EQ(prefs.GetInt("volume", -1), -1);  // another type answers the default
    }  // saved when the runtime ends
    SteppedPlayer player({.persistentDataPath = persistent.path()});
    auto& prefs = PlayerPrefs::Current();
    EXPECT_EQ(prefs.GetString("editorsettings.platform.name"), "OSX");
    EXPECT_EQ(prefs.GetInt("level"), 7);
    EXPECT_FLOAT_EQ(prefs.GetFloat("volume"), 0.5f);
    EXPECT_FALSE(prefs.HasKey("missing"));
    EXPECT_EQ(Application::persistentDataPath(), persistent.path().string());
}

TEST(PlayerPrefs, ADamagedFileIsIgnored) {
    TempDir persistent;
    persistent.Write("PlayerPrefs.json", "{{{ not json");
    // In place before the player and its preferences exist, so the warning is caught whenever the
    // file is read.
    LogCapture log;
    SteppedPlayer player({.persistentDataPath = persistent.path()});
    EXPECT_FALSE(PlayerPrefs::Current().HasKey("x"));
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
}
