/*
 * Checks asset holders, which keep a list of assets and hand them out by position or by name. The
 * first test drives a plain holder in memory, the second compares what destroying a game object
 * does to a component holder and to a data holder, and the third packs a holder into a bundle and
 * fetches it through the asset service. The last two step a player, because destruction and
 * loading finish over frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/AssetService.h"
#include "assets/MonoSpriteHolder.h"
#include "assets/MonoTextAssetHolder.h"
#include "assets/SpriteHolder.h"
#include "assets/TextAssetHolder.h"
#include "content/ContentPacker.h"
#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/resources/TextAsset.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Corvane;
using Engine::Ref;

namespace {

Ref<Engine::TextAsset> Text(const std::string& name, const std::string& body) {
    return Engine::New<Engine::TextAsset>(name, body);
}

Ref<Engine::Sprite> NamedSprite(const std::string& name) {
    auto sprite = Engine::New<Engine::Sprite>();
    sprite->set_name(name);
    return sprite;
}

TEST(AssetHolder, PicksEntriesByPositionAndByExactName) {
    // a and b share a name but are separate objects, so comparing references shows which of them a
    // lookup picked.
    auto a = Text("icon", "first"), b = Text("icon", "second"), c = Text("Title", "third");
    auto holder = Engine::New<TextAssetHolder>();
    // The null takes slot 1 and is counted, which gives a count of 4 and puts b at 2 and c at 3.
    holder->set_list({a, nullptr, b, c});
    EXPECT_EQ(holder->count(), 4);

    // With four entries, -1 and 4 are the nearest misses on each side and answer null; index 1 is
    // in range but its slot is empty.
    struct Case {
        std::int32_t index;
        Ref<Engine::Object> expected;
    } positions[] = {{-1, nullptr}, {0, a}, {1, nullptr}, {3, c}, {4, nullptr}, {1000, nullptr}};
    for (const auto& p : positions) EXPECT_EQ((*holder)[p.index], p.expected) << p.index;

    // The empty slot is passed over; the first of two equal names wins; case counts.
    struct Named {
        const char* name;
        Ref<Engine::TextAsset> expected;
    } names[] = {{"icon", a}, {"Title", c}, {"title", nullptr}, {"", nullptr}};
    for (const auto& n : names) EXPECT_EQ(holder->Find(n.name), n.expected) << n.name;

    holder->Clear();
    EXPECT_EQ(holder->count(), 0);
    EXPECT_EQ((*holder)[0], nullptr);
}

TEST(AssetHolder, DestroyingAComponentHolderDuringPlayEmptiesItsList) {
    CorvaneTest::SteppedPlayer player;
    auto sprite = NamedSprite("star");
    auto data = Engine::New<SpriteHolder>();
    data->set_list({sprite});

    auto go = Engine::GameObject::Create("Holder");
    auto mono = go->AddComponent<MonoSpriteHolder>();
    mono->set_list({sprite, NamedSprite("moon")});
    EXPECT_EQ(mono->Find("moon")->name(), "moon");
    EXPECT_EQ(mono->FindObject("star"), sprite);
    EXPECT_EQ((*mono)[-1], nullptr);
    EXPECT_EQ((*mono)[2], nullptr);

    Engine::Object::Destroy(go);
    // Destroy only requests the removal, so a frame has to run before the emptied list can be
    // seen.
    player.Frame();
    EXPECT_EQ(mono->count(), 0);
    EXPECT_EQ(data->count(), 1);  // a data asset keeps its list until Clear
    EXPECT_EQ(data->Find("star"), sprite);
}

// An authored holder is a described data asset: it loads from a bundle with its list.
TEST(AssetHolder, AnAuthoredHolderLoadsFromABundle) {
    CorvaneTest::TempDir content, package, persistent;
    content.Write("UI/Holders/button.txt", "button text");
    content.Write("UI/Holders/title.txt", "title text");
    // The list names title before button, the reverse of alphabetical order, so finding title at
    // index 0 shows that the authored order survives packing.
    content.Write("UI/Holders/texts.asset", R"({"type": "TextAssetHolder",
        "fields": {"list": ["bundle:ui/holders/title", "bundle:ui/holders/button"]}})");
    Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(), .version = "1.2.3.4"});
    CorvaneTest::SteppedPlayer player(
        CorvaneTest::SteppedPlayerOptions{.packagePath = package.path(), .persistentDataPath = persistent.path()});
    // Init comes before the manifest request, and the holder is requested only once the manifest
    // callback has set the flag.
    Service::AssetService::Init(nullptr);
    bool registered = false;
    Service::AssetService::LoadManifest("Bundles", [&] { registered = true; });
    auto runUntil = [&](auto pred) { return player.RunUntil(pred); };
    ASSERT_TRUE(runUntil([&] { return registered; }));
    Ref<TextAssetHolder> holder;
    Service::AssetService::LoadTAsset<TextAssetHolder>("ui/holders", "texts",
                                                       [&](Ref<TextAssetHolder> h) { holder = h; });
    ASSERT_TRUE(runUntil([&] { return holder != nullptr; }));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->count(), 2);
    auto title = std::dynamic_pointer_cast<Engine::TextAsset>((*holder)[0]);
    ASSERT_NE(title, nullptr);  // references resolve in the holder's own bundle
    EXPECT_EQ(title->text(), "title text");
    // Both routes must reach the same object: button is second in the authored list, hence index
    // 1.
    EXPECT_EQ(holder->Find("button"), (*holder)[1]);
}

} // namespace
