// Sprite atlases packed from a bundle folder: one texture, sprites cut from it under the
// images' names, deterministic bytes, padding with repeated edges.
#include <gtest/gtest.h>


#include "content/AtlasPacker.h"
#include "content/ContentPacker.h"
#include "engine/assets/Sprite.h"
#include "engine/base/Exceptions.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/render/ImageIO.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/render/Texture2D.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace Engine;
using Corvane::Content::ContentPacker;

// A w x h image whose pixel (x, y from the top) is (seed, x, y, 255).
std::string Image(int w, int h, std::uint8_t seed) {
    // Four bytes per pixel with rows stored from the top, so the 20 x 10 image takes 800 bytes and
    // pixel (3, 2) starts at (2 * 20 + 3) * 4 = 172.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = seed;
            // The coordinates are stored in one byte each, so they identify a pixel only up to
            // 255. The 300 wide image below wraps, which does no harm because it is used only for
            // an error and its pixels are not read back.
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = 255;
        }
    const auto png = Render::EncodePng(w, h, px);
    return std::string(png.begin(), png.end());
}

}  // namespace

TEST(AtlasPackerTest, ABundleOfImagesBecomesOneAtlasWhoseSpritesKeepTheirPixels) {
    // Declared first and therefore destroyed last, after the bundle, atlas, sprite and texture
    // references taken below.
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir content, out, again;
    content.Write("UI/Icons/bundle.json", R"({"atlas": true})");
    content.Write("UI/Icons/hero.png", Image(20, 10, 1));
    content.Write("UI/Icons/coin.png", Image(8, 8, 2));
    content.Write("UI/Icons/banner.png", Image(40, 6, 3));
    // A file that is not an image stays an asset of its own beside the atlas: it appears in the
    // asset list as "labels" but is not counted among the three sprites.
    content.Write("UI/Icons/labels.txt", "not an image");
    const auto r = ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.0.0.1"});
    ASSERT_EQ(r.bundles.size(), 1u);
    // The atlas takes the last part of the folder name in its original case. "Icons" comes first
    // here although b sorts before i, which matches byte order, where capitals precede small
    // letters.
    EXPECT_EQ(r.bundles[0].assets, (std::vector<std::string>{"Icons", "banner", "coin", "hero", "labels"}));
    // The same content, the same bytes.
    const auto r2 = ContentPacker::Pack({.content = content.path(), .packageDir = again.path(), .version = "1.0.0.1"});
    EXPECT_EQ(r2.bundles[0].hash, r.bundles[0].hash);

    // Bundle files are named by their hash, so the path has to come from the pack result and not
    // from the folder name.
    auto bundle = AssetBundle::LoadFromFile((out.path() / "StreamingAssets/Bundles" / r.bundles[0].hash).string());
    ASSERT_TRUE(bundle);
    auto atlas = bundle->LoadAsset<PackedSpriteAtlas>("Icons");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->spriteCount(), 3);
    auto hero = bundle->LoadAsset<Sprite>("hero");
    ASSERT_TRUE(hero);
    // A sprite can be reached through the bundle or through the atlas, and both ways must give the
    // same one. Lookup by name ignores case, and an unknown name gives null.
    EXPECT_EQ(hero, atlas->GetSprite("hero"));
    EXPECT_EQ(hero, atlas->GetSprite("HERO"));
    EXPECT_EQ(atlas->GetSprite("villain"), nullptr);
    const Ref<Texture2D> texture = atlas->texture();
    EXPECT_EQ(hero->texture(), texture);
    // A power of two has a single bit set, so clearing the lowest one leaves zero: 64 & 63 is 0,
    // while 96 & 95 is 64.
    EXPECT_EQ(bundle->LoadAsset<Sprite>("coin")->texture(), texture);
    // Power-of-two sides holding every sprite with its padding.
    for (int side : {texture->width(), texture->height()}) EXPECT_EQ(side & (side - 1), 0) << side;
    for (const char* name : {"hero", "coin", "banner"}) {
        const Ref<Sprite> s = atlas->GetSprite(name);
        SCOPED_TRACE(name);
        const Rect rect = s->rect();
        const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
        const int x0 = static_cast<int>(rect.x), y0 = static_cast<int>(rect.y);
        // GetPixel counts from the bottom; the source image's rows from the top.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Source row 0 is the top one, so for the 10 pixel high hero it is read at y0 + 9,
                // and row 9 at y0. Green and blue hold the source position, so a shifted or
                // flipped sprite fails here.
                const Color32 c = texture->GetPixel32(x0 + x, y0 + (h - 1 - y));
                ASSERT_EQ(c.g, x);
                ASSERT_EQ(c.b, y);
            }
        // One pixel of padding repeats the edge.
        EXPECT_EQ(texture->GetPixel32(x0 - 1, y0), texture->GetPixel32(x0, y0));
        // The opposite corner: x0 + w is the first column to the right of the sprite and must
        // equal the last column inside it.
        EXPECT_EQ(texture->GetPixel32(x0 + w, y0 + h - 1), texture->GetPixel32(x0 + w - 1, y0 + h - 1));
        const auto uv = s->uv();
        // Texture coordinates are the pixel rectangle divided by the texture size. Entry 0 is
        // checked for the left edge and entry 2 for the upper one.
        EXPECT_FLOAT_EQ(uv[0].x, rect.x / static_cast<float>(texture->width()));
        EXPECT_FLOAT_EQ(uv[2].y, rect.yMax() / static_cast<float>(texture->height()));
    }
    // Sprites do not overlap.
    const auto sprites = atlas->GetSprites();
    // Starting j after i compares each pair once and keeps a sprite from being compared with
    // itself.
    for (std::size_t i = 0; i < sprites.size(); ++i)
        for (std::size_t j = i + 1; j < sprites.size(); ++j) {
            const Rect a = sprites[i]->rect(), b = sprites[j]->rect();
            // Two rectangles overlap only when their ranges cross on both axes. The strict
            // comparisons allow shared edges: x ranges 0 to 20 and 20 to 28 do not count as
            // crossing.
            EXPECT_FALSE(a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax());
        }
}

TEST(AtlasPackerTest, ErrorsNameTheBundleOrTheImage) {
    using Corvane::Content::PackAtlas;
    EXPECT_THROW(PackAtlas("a", {{"bad", "not a png"}}), FormatException);
    try {
        // At 300 pixels the image is wider than the 256 limit even before padding, so no
        // arrangement can succeed.
        PackAtlas("big", {{"wide", Image(300, 4, 0)}}, {.padding = 2, .maxSize = 256});
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_EQ(std::string(e.what()), "atlas 'big': the images do not fit into 256x256");
    }
    CorvaneTest::TempDir content, out;
    content.Write("UI/Icons/bundle.json", R"({"atlas": true})");
    // The folder's atlas is already called "Icons", and this file would give a second asset of
    // that name. The message shows the bundle name in lower case but keeps the case of the file
    // and the asset.
    content.Write("UI/Icons/Icons.png", Image(4, 4, 0));
    try {
        ContentPacker::Pack({.content = content.path(), .packageDir = out.path(), .version = "1.0.0.1"});
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_EQ(std::string(e.what()), "bundle 'ui/icons': 'Icons.png' gives the asset 'Icons', the name of the bundle's atlas");
    }
    // The payload stops after eight bytes, and reading it must end in a FormatException.
    EXPECT_THROW(PackedSpriteAtlas::FromPayload("x", "CVAT\xff\xff\xff\x7f"), FormatException);
}
