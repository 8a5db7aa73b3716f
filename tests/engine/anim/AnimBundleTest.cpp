// Animation content packed into bundles: a controller and a clip as data assets, sprite frames
// from another bundle, a template whose animator plays them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/ContentPacker.h"
#include "engine/anim/Animator.h"
#include "engine/assets/Sprite.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Transform.h"
#include "engine/render/ImageIO.h"
#include "engine/render/SpriteRenderer.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// The same shade fills all 16 bytes (2 x 2 pixels of 4 channels), so alpha equals the shade as
// well.
std::string Png(std::uint8_t shade) {
    const std::vector<std::uint8_t> rgba(2 * 2 * 4, shade);
    const auto bytes = Render::EncodePng(2, 2, rgba);
    return std::string(bytes.begin(), bytes.end());
}

class AnimBundleTest : public ::testing::Test {
protected:
    // Content is written first, then packed, then loaded back from the packed files, so the test
    // sees what the packer produced and not the source documents.
    void SetUp() override {
        // The shades are 0, 40 and 80, which gives the three frames different bytes.
        for (int i = 0; i < 3; ++i) content.Write("art/f" + std::to_string(i) + ".png", Png(static_cast<std::uint8_t>(40 * i)));
        content.Write("art/bundle.json", R"({"sprites": true})");
        // A clip of its own: three sprite frames, a quarter of a second each, looping.
        content.Write("anims/walk.asset", R"({"type": "AnimationClip", "fields": {"length": 0.75, "wrapMode": "Loop",
            "objectCurves": [{"path": "Body", "component": "SpriteRenderer", "property": "sprite", "keys": [
                {"time": 0, "value": "bundle:art/f0"}, {"time": 0.25, "value": "bundle:art/f1"},
                {"time": 0.5, "value": "bundle:art/f2"}]}]}})");
        // The controller: the clip by reference, a fade written in place, a trigger between them.
        content.Write("anims/hero.asset", R"({"type": "AnimatorController", "fields": {"defaultState": "Walk",
            "states": [{"name": "Walk", "clip": {"asset": "walk"}},
                       {"name": "Fade", "clip": {"length": 1, "curves": [{"path": "Body", "component": "SpriteRenderer",
                          "property": "color.a", "curve": {"keys": [{"time": 0, "value": 1, "inTangent": -1, "outTangent": -1},
                                                                    {"time": 1, "value": 0, "inTangent": -1, "outTangent": -1}]}}]}}],
            "transitions": [{"from": "Walk", "trigger": "Die", "to": "Fade"}]}})");
        // The controller lives in another bundle, hence the "bundle:anims/hero" form; inside anims
        // the clip is named by plain "walk". The child must be called Body, since the curve paths
        // look it up by that name.
        content.Write("chars/hero.prefab", R"({"name": "Hero", "components": [
              {"type": "Animator", "fields": {"controller": {"asset": "bundle:anims/hero"}}}],
            "children": [{"name": "Body", "components": [{"type": "SpriteRenderer"}]}]})");
        result = Corvane::Content::ContentPacker::Pack({.content = content.path(), .packageDir = package.path(),
                                                        .version = "1.0.0.0"});
        const fs::path dir = package.path() / "StreamingAssets" / "Bundles";
        // The manifest file is opened by its bundle name, while the others are opened by their
        // hash; the map is keyed by the plain name so the test can ask for "art" or "anims".
        manifest = AssetBundle::LoadFromFile((dir / result.manifestBundleName).string());
        ASSERT_NE(manifest, nullptr);
        for (const auto& b : result.bundles) {
            bundles[b.name] = AssetBundle::LoadFromFile((dir / b.hash).string());
            ASSERT_NE(bundles[b.name], nullptr) << b.name;
        }
    }
    void TearDown() override {
        for (auto& [_, b] : bundles) b->Unload(true);
        manifest->Unload(true);
    }

    CorvaneTest::SteppedPlayer player;
    // Members are destroyed in reverse order, so the bundle references below go before the
    // directories that hold their files.
    CorvaneTest::TempDir content, package;
    Corvane::Content::PackResult result;
    Ref<AssetBundle> manifest;
    std::map<std::string, Ref<AssetBundle>> bundles;
};

TEST_F(AnimBundleTest, ATemplateFromABundlePlaysItsPackedController) {
    // The sprite keys of the walk clip are what tie anims to art.
    EXPECT_EQ(result.Find("anims")->dependencies, (std::vector<std::string>{"art"}));
    auto controller = bundles["anims"]->LoadAsset<AnimatorController>("hero");
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->animationClips().size(), 2u);
    // Equal references mean that the state shares the very clip the bundle hands out, not a copy
    // of it.
    EXPECT_EQ(controller->FindState("Walk")->clip, bundles["anims"]->LoadAsset<AnimationClip>("walk"));

    auto hero = Instantiate(bundles["chars"]->LoadAsset<GameObject>("hero"));
    ASSERT_NE(hero, nullptr);
    auto animator = hero->GetComponent<Animator>();
    auto body = hero->transform()->Find("Body")->gameObject()->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(animator->isInitialized());
    // The frames land at 0.25, 0.5, 0.75 and 1.0 s. With a length of 0.75 the third wraps to 0 and
    // shows f0, and the fourth wraps to 0.25 and shows f1 again.
    const char* frames[] = {"f1", "f2", "f0", "f1"};
    for (const char* name : frames) {
        player.Frame(0.25);
        ASSERT_NE(body->sprite(), nullptr);
        EXPECT_EQ(body->sprite(), bundles["art"]->LoadAsset<Sprite>(name));
    }

    animator->SetTrigger("Die");
    // This frame takes the trigger and enters Fade at time 0. The two frames after it bring the
    // state to 0.5 s, where the line from 1 down to 0 gives an alpha of 0.5.
    player.Frame(0.25);
    EXPECT_EQ(animator->currentState(), "Fade");
    player.RunFrames(2, 0.25);
    EXPECT_FLOAT_EQ(body->color().a, 0.5f);
    // The curve names color.a alone, so red keeps its starting value.
    EXPECT_EQ(body->color().r, 1.0f);
    // The object goes while its sprites and controller are still loaded; TearDown unloads the
    // bundles afterwards.
    Object::DestroyImmediate(hero);
}

} // namespace
