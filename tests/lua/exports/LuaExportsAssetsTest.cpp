// Asset loading, cache warm-up and asset holders as scripts use them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "assets/AssetService.h"
#include "assets/MonoSpriteHolder.h"
#include "assets/ObjectHolder.h"
#include "content/ContentPacker.h"
#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/resources/TextAsset.h"
#include "support/LogCapture.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

using Corvane::Service::AssetService;

// A package packed from a small content folder (ui/main with two text assets) with the asset
// service started and its manifest registered.
class LuaExportsAssets : public CorvaneTest::LuaFixture {
protected:
    // The order matters: the content files must exist before they are packed, the package before
    // the player that is pointed at it, and the manifest must be registered before a test asks for
    // assets.
    void SetUp() override {
        content.Write("UI/Main/button.txt", "button text");
        content.Write("UI/Main/title.txt", "title text");
        Corvane::Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(),
                                               .version = "1.2.3.4"});
        // The player is made here and not as a plain member because its options name the package
        // directory, which has to be filled first.
        player = std::make_unique<CorvaneTest::SteppedPlayer>(CorvaneTest::SteppedPlayerOptions{
            .packagePath = package.path(), .persistentDataPath = persistent.path()});
        LuaFixture::SetUp();
        Run("AssetService.Init(nil); AssetService.LoadManifest('Bundles', function() registered = true end)");
        // The manifest arrives through a callback in a later frame. A failed ASSERT in SetUp makes
        // the framework skip the test body, so no test runs against an unregistered manifest.
        ASSERT_TRUE(RunUntil("registered"));
    }

    // Bundle files are opened on workers: real time is given to them between frames.
    bool RunUntil(const std::string& condition, int maxFrames = 3000) {
        // The double negation turns any Lua value into a real boolean, so a global that is still
        // nil, like registered at first, reads as false. The parentheses make it cover a whole
        // condition such as "cached and refs ~= nil and plain", not just its first term.
        const std::string holds = "not not (" + condition + ")";
        return player->RunUntil([&] { return Eval(holds).AsBool(); }, maxFrames);
    }

    // Members are destroyed in reverse order, so the player declared below goes away before the
    // directories it was given.
    CorvaneTest::TempDir content, package, persistent;
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

// A first load answers in a later frame, while a repeated load answers before the call returns.
// Scripts therefore have to cope with both timings.
TEST_F(LuaExportsAssets, LoadedAssetsReachTheScriptCallbackAndAreAnsweredFromThePoolAfterwards) {
    CorvaneTest::LogCapture logs;
    // The first request differs in case from the file button.txt and must still find it. The
    // second names an asset that does not exist; its callback would add an entry to got, so the
    // length of got reveals whether it ran.
    Run(R"(
        got = {}
        AssetService.LoadAsset('UI/Main', 'Button', function(asset) got[#got + 1] = asset end)
        AssetService.LoadAsset('ui/main', 'nothing', function() got[#got + 1] = 'missing' end, true)
    )");
    // Neither callback may have run yet, as no frame has passed since the requests.
    EXPECT_EQ(Eval("#got").AsInteger(), 0);
    ASSERT_TRUE(RunUntil("#got == 1"));
    EXPECT_EQ(Eval("got[1].text").AsString(), "button text");
    // Pooled: answered inside the call, and the same object as before.
    EXPECT_TRUE(Eval("(function() local same; AssetService.LoadAsset('ui/main', 'button', function(a) "
                     "same = a == got[1] end); return same end)()")
                    .AsBool());
    // These extra frames give the missing asset's callback a chance to arrive wrongly before the
    // count is checked again.
    player->RunFrames(5);
    EXPECT_EQ(Eval("#got").AsInteger(), 1);  // the missing asset never calls back
    // The script gets no callback for the missing asset, so the log is where the failure shows.
    EXPECT_GE(logs.Count(Engine::LogType::Error), 1u);

    Run("all = nil; AssetService.LoadAllAssets('ui/main', function(list) all = list end)");
    ASSERT_TRUE(RunUntil("all ~= nil"));
    // Both text files of the folder are in the list, including title, which was not loaded on its
    // own before.
    EXPECT_EQ(Eval("#all").AsInteger(), 2);
    EXPECT_EQ(Eval("AssetService.instance.MainVersion").AsInteger(), 3);
    player->Frame();  // the load's routine ends a frame after its callback, letting go of it
    Run("got = nil; all = nil");
}

// The three forms are started together and share one wait. CacheAssets takes bundles and asset
// names as two lists, CacheAssetsRef takes "bundle;asset" strings and hands the assets over, and
// Cache with nil for its second argument must still call back.
TEST_F(LuaExportsAssets, CacheWarmUpCallsBackOnceEveryAssetIsThere) {
    Run(R"(
        cached, refs, plain = false, nil, false
        CacheService.CacheAssets({'ui/main'}, {'title'}, function() cached = true end)
        CacheService.CacheAssetsRef({'ui/main;button', 'ui/main;title'}, function(list) refs = list end)
        CacheService.Cache(function() plain = true end, nil)
    )");
    ASSERT_TRUE(RunUntil("cached and refs ~= nil and plain"));
    // The list follows the order of the request: button was asked for first and comes first.
    EXPECT_EQ(Eval("refs[1].text .. '|' .. refs[2].text").AsString(), "button text|title text");
    EXPECT_EQ(Eval("CacheService.instance.servicename").AsString(), "CacheService");
    Run("refs = nil");
}

// The holders are filled in C++ and passed to Lua as globals, so each lookup crosses from the
// script into a host object.
TEST_F(LuaExportsAssets, HoldersHandOutEntriesByPositionAndName) {
    auto first = Engine::New<Engine::TextAsset>();
    first->set_name("first");
    auto second = Engine::New<Engine::TextAsset>();
    second->set_name("second");
    auto holder = Engine::New<Corvane::ObjectHolder>();
    holder->set_list({first, second});
    auto sprite = Engine::New<Engine::Sprite>();
    sprite->set_name("icon");
    auto sprites = Engine::GameObject::Create("Icons")->AddComponent<Corvane::MonoSpriteHolder>();
    sprites->set_list({sprite});
    env->SetGlobal("holder", Engine::Variant(holder));
    env->SetGlobal("sprites", Engine::Variant(sprites));

    EXPECT_EQ(Eval("holder.count").AsInteger(), 2);
    // Positions count from 0, unlike Lua tables, so position 1 is the second entry.
    EXPECT_EQ(Eval("holder:get_Item(1).name").AsString(), "second");
    // With two entries, position 2 is just past the end. It and a negative position give nil and
    // raise no error, so a script can probe without guarding.
    EXPECT_TRUE(Eval("holder:get_Item(2) == nil and holder:get_Item(-1) == nil").AsBool());
    EXPECT_EQ(Eval("holder:Find('first').name").AsString(), "first");
    // Concatenation would raise an error if either lookup gave nil, so this row also proves that
    // both Find and FindObject succeed.
    EXPECT_EQ(Eval("sprites:Find('icon').name .. '/' .. sprites:FindObject('icon').name").AsString(), "icon/icon");
    EXPECT_TRUE(Eval("sprites:Find('other') == nil").AsBool());
    Run("holder:Clear()");
    // The count is read from C++ after the script's Clear, which shows that Lua works on the same
    // holder and not on a copy.
    EXPECT_EQ(holder->count(), 0);
    Run("holder = nil; sprites = nil");
}

} // namespace
