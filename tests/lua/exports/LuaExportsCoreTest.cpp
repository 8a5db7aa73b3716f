// Settings, platform paths and string tables as scripts read them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/MonoStringData.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Application.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

class LuaExportsCore : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;
};

// Settings are stored as strings and converted by the getter that reads them, so a wrong type
// shows up only when a key is read.
TEST_F(LuaExportsCore, SettingsReadTheirTypedValuesAndTakeChanges) {
    // The resource has to be in the package before Settings.Init runs below. The key count appears
    // twice on purpose, with 12 and then 99.
    player.runtime().package().AddResource(
        "Settings", R"({"type": "Settings", "fields": {"m_list": [{"key": "count", "value": "12"},
            {"key": "ratio", "value": "0.5"}, {"key": "debug", "value": "Yes"}, {"key": "count", "value": "99"}]}})",
        /*dataAsset=*/true);
    Run("Settings.Init()");
    // The first of two entries with the same key wins, so the answer is 12 and not 99.
    EXPECT_EQ(Eval("Settings.GetInt('count', 0)").AsInteger(), 12);
    EXPECT_DOUBLE_EQ(Eval("Settings.GetFloat('ratio', 0)").AsNumber(), 0.5);
    EXPECT_TRUE(Eval("Settings.GetBool('debug', false)").AsBool());
    // The fallback stands in for a missing key only; see the last check for a key whose value does
    // not convert.
    EXPECT_EQ(Eval("Settings.GetString('missing', 'fallback')").AsString(), "fallback");
    Run("Settings.Set('server', 'http://127.0.0.1')");
    EXPECT_EQ(Eval("Settings.GetString('server', '')").AsString(), "http://127.0.0.1");
    // The key ratio exists but "0.5" is no integer. That raises an error and does not give the
    // default 0.
    EXPECT_EQ(ErrorOf("Settings.GetInt('ratio', 0)"), "test:1: Input string was not in a correct format.");
}

TEST_F(LuaExportsCore, PlatformPathsFollowThePlayersDirectories) {
    const std::string persistent = Engine::Application::persistentDataPath();
    EXPECT_EQ(Eval("Platform.platformName").AsString(), "Linux");
    EXPECT_FALSE(Eval("Platform.isMobile").AsBool());
    // This is the constant naming a platform, not a statement about the running one, so it reads
    // "Android" on Linux as well.
    EXPECT_EQ(Eval("Platform.Android").AsString(), "Android");
    // The script's path ends in a slash that the host's path lacks, so scripts can append a file
    // name directly.
    EXPECT_EQ(Eval("Platform.persistentDataPath").AsString(), persistent + "/");
    EXPECT_EQ(Eval("Platform.runtimeAssetBundlePath").AsString(), persistent + "/assets/bundles/");
    EXPECT_EQ(Eval("Platform.runtimeAssetBundleUrl").AsString(), "file://" + persistent + "/assets/bundles/");
    EXPECT_FALSE(Eval("Platform.SimulateAssetBundleInEditor").AsBool());
    EXPECT_EQ(ErrorOf("Platform.isMobile = true"), "test:1: property 'isMobile' is read only");
}

TEST_F(LuaExportsCore, StringDataAnswersByPositionKeyAndTableName) {
    auto data = Engine::GameObject::Create("Texts")->AddComponent<Corvane::MonoStringData>();
    // Fills the component from JSON as stored data would be. The table main gets position 0 and
    // shop position 1, which the lookups by number rely on.
    Engine::ReadFields(*data, nlohmann::json{{"m_Map", nlohmann::json::parse(R"([
        {"m_Name": "main", "m_Map": [{"k": "title", "v": "Hello"}, {"k": "unset", "v": null}]},
        {"m_Name": "shop", "m_Map": [{"k": "buy", "v": "Buy"}]}])")}});
    env->SetGlobal("data", Engine::Variant(data));
    // One argument searches the first table, by position here and by key further down. Two
    // arguments pick the table first, by name or position, then the entry; both positions count
    // from 0, so (1, 0) is shop's "Buy".
    EXPECT_EQ(Eval("data:Get(0)").AsString(), "Hello");
    EXPECT_EQ(Eval("data:Get('shop', 'buy')").AsString(), "Buy");
    EXPECT_EQ(Eval("data:Get(1, 0)").AsString(), "Buy");
    EXPECT_EQ(Eval("data:Get('unset')"), Engine::Variant());  // never set: nil, not ""
    // set_Item changes an existing key but adds no new one: absent still reads as nil afterwards.
    Run("data:set_Item('title', 'Bye'); data:set_Item('absent', 'x')");
    EXPECT_EQ(Eval("data:get_Item('title')").AsString(), "Bye");
    EXPECT_EQ(Eval("data:get_Item('absent')"), Engine::Variant());
    // There are only two tables, so position 5 raises an error, unlike an unknown key, which gives
    // nil.
    EXPECT_EQ(ErrorOf("data:Get(5, 0)"), "test:1: Index was outside the bounds of the array.");
    Run("data = nil");
}

} // namespace
