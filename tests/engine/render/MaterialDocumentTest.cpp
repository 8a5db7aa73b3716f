/*
 * A material written as a JSON document goes through the whole content path: files in a temporary
 * folder are packed into a bundle, the bundle is loaded, and the material is read back from it.
 * The checks cover the shader, colour, texture reference, keyword, queue and stencil state, and a
 * shader default the document leaves out.
 */
#include <gtest/gtest.h>

#include "content/ContentPacker.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/render/ImageIO.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;

TEST(MaterialDocument, ABundledMaterialNamesItsShaderValuesAndTextures) {
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::TempDir content, out;
    // Sixteen opaque white texels of four bytes each, 64 bytes in all.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4, 255);
    const auto png = Render::EncodePng(4, 4, pixels);
    content.Write("Fx/Glow/glow.png", std::string(png.begin(), png.end()));
    // The texture reference uses the folder path in lower case, fx/glow, then the asset's name,
    // although the file was written under Fx/Glow.
    content.Write("Fx/Glow/Mask.asset", R"({"type": "Material", "fields": {
        "shaderName": "UI/Default", "color": {"r": 1, "g": 0.5, "b": 0, "a": 1},
        "floats": [{"name": "_Stencil", "value": 1}, {"name": "_StencilComp", "value": 3}],
        "textures": [{"name": "_MainTex", "value": "bundle:fx/glow/glow"}],
        "keywords": ["GLOW_ON"], "renderQueue": 3100}})");
    const auto r = Corvane::Content::ContentPacker::Pack(
        {.content = content.path(), .packageDir = out.path(), .version = "1.0.0.1"});
    // The manifest maps the bundle's name in references to its file.
    auto manifest = AssetBundle::LoadFromFile((out.path() / "StreamingAssets/Bundles" / r.manifestBundleName).string());
    // Load the manifest before the material, whose texture reference is resolved through it.
    ASSERT_TRUE(manifest);
    auto bundle = AssetBundle::LoadFromFile((out.path() / "StreamingAssets/Bundles" / r.bundles[0].hash).string());
    ASSERT_TRUE(bundle);
    auto m = bundle->LoadAsset<Material>("Mask");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->shader(), Shader::Find("UI/Default"));
    EXPECT_EQ(m->color(), Color(1, 0.5f, 0, 1));
    // The reference must lead to the very texture that the bundle hands out for "glow".
    EXPECT_EQ(m->mainTexture(), bundle->LoadAsset<Texture2D>("glow"));
    EXPECT_TRUE(m->IsKeywordEnabled("GLOW_ON"));
    EXPECT_EQ(m->renderQueue(), 3100);
    // The stencil state is derived from the floats: _StencilComp 3 becomes Equal and _Stencil 1
    // becomes the reference value.
    const auto state = m->renderState();
    EXPECT_EQ(state.stencil.comparison, Render::CompareFunction::Equal);
    EXPECT_EQ(state.stencil.reference, 1);
    // The defaults of the shader that the document did not set are there too.
    EXPECT_EQ(m->GetFloat("_StencilWriteMask"), 255.0f);
}
