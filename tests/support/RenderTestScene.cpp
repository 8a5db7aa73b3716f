/*
 * Composes a fixed scene that exercises tinting, blending, rotation, sorting, a mesh and the
 * stencil buffer in one small frame. Two images are drawn in code, encoded as PNG, packed and
 * loaded back from the atlas payload, so the sprites also pass through the packer and the loader.
 * Positions, angles and colours are constants; a visible change to them calls for new golden
 * images.
 */
#include "support/RenderTestScene.h"

#include "content/AtlasPacker.h"
#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ImageIO.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/runtime/Application.h"

using namespace Engine;

namespace CorvaneTest {

namespace {

// Two 16 x 16 images drawn pixel by pixel, a checker and a ring, packed into one atlas as
// corvane pack packs a bundle's images.
std::string Png(const Ref<Texture2D>& t) {
    // The packer is handed encoded images as byte strings, so the pixels are encoded first.
    const auto png = Render::EncodePng(t->width(), t->height(), t->pixels());
    return std::string(png.begin(), png.end());
}

Ref<PackedSpriteAtlas> Atlas() {
    auto checker = New<Texture2D>(16, 16);
    auto ring = New<Texture2D>(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Squares of 4 x 4 pixels: at (5, 2) the sum is 1 + 0, odd, so yellow; at (5, 6) it is
            // 1 + 1, even, so red.
            checker->SetPixel(x, y, ((x / 4 + y / 4) % 2) ? Color(1, 0.8f, 0.1f, 1) : Color(0.9f, 0.2f, 0.2f, 1));
            // The centre 7.5 lies between the two middle pixels, which keeps the ring symmetric.
            // Pixel (7, 2) has r2 = 0.25 + 30.25 = 30.5 and is green; (7, 7) has 0.5 and stays
            // transparent, as does (0, 7) with 56.5.
            const float dx = x - 7.5f, dy = y - 7.5f, r2 = dx * dx + dy * dy;
            ring->SetPixel(x, y, r2 < 56 && r2 > 16 ? Color(0.2f, 0.9f, 0.4f, 1) : Color(0, 0, 0, 0));
        }
    // At 8 pixels per unit a 16-pixel image is 2 units wide, which the camera below shows as 20
    // screen pixels.
    const auto packed = Corvane::Content::PackAtlas("TestAtlas", {{"checker", Png(checker)}, {"ring", Png(ring)}},
                                                    {.padding = 2, .maxSize = 256, .pixelsPerUnit = 8});
    auto atlas = PackedSpriteAtlas::FromPayload("TestAtlas", packed.payload);
    // Nearest-texel sampling keeps the edges of the pattern hard, with no blending between
    // neighbouring texels when a sprite is turned or scaled.
    atlas->texture()->set_filterMode(Render::FilterMode::Point);
    return atlas;
}

Ref<GameObject> Object(const char* name, Vector3 at) {
    auto go = GameObject::Create(name);
    go->transform()->set_position(at);
    return go;
}

}  // namespace

void BuildRenderTestScene() {
    Screen::SetSize(kTestSceneWidth, kTestSceneHeight);
    auto camera = Object("Main Camera", {0, 0, -10})->AddComponent<Camera>();
    camera->gameObject()->set_tag("MainCamera");
    camera->set_orthographic(true);
    // Half the visible height: 12 units over 120 pixels make 10 pixels a unit, and the 160-pixel
    // width shows x from -8 to 8.
    camera->set_orthographicSize(6);
    camera->set_clearFlags(CameraClearFlags::SolidColor);
    camera->set_backgroundColor(Color(0.10f, 0.12f, 0.20f, 1));

    const Ref<PackedSpriteAtlas> atlas = Atlas();
    const Ref<Sprite> checker = atlas->GetSprite("checker");
    const Ref<Sprite> ring = atlas->GetSprite("ring");
    // Returns the renderer so that a caller can go on to flip it, scale it or give it another
    // material.
    auto sprite = [&](const Ref<Sprite>& s, Vector3 at, float degrees, Color tint, int order) {
        auto r = Object("Sprite", at)->AddComponent<SpriteRenderer>();
        r->transform()->set_rotation(Quaternion::Euler(0, 0, degrees));
        r->set_sprite(s);
        r->set_color(tint);
        r->set_sortingOrder(order);
        return r;
    };
    sprite(checker, {-5.5f, 3, 0}, 0, Color(1, 1, 1, 1), 0);
    sprite(checker, {-3, 3, 0}, 20, Color(1, 1, 1, 1), 0);
    sprite(ring, {-5.5f, 0.5f, 0}, 0, Color(1, 1, 1, 1), 1);
    // Half alpha lets the background show through, so this sprite covers blending.
    sprite(ring, {-3, 0.5f, 0}, 0, Color(1, 1, 1, 0.5f), 1);
    // The largest order among the five plain sprites, combined with a turn, a tint and a flip.
    sprite(checker, {-4.25f, -3, 0}, 45, Color(0.5f, 0.7f, 1, 1), 2)->set_flipX(true);

    // An opaque cube turned to show three faces, one colour (unlit).
    auto cube = Object("Cube", {1.5f, 1, 2});
    cube->transform()->set_rotation(Quaternion::Euler(30, 40, 0));
    cube->transform()->set_localScale({3, 3, 3});
    cube->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateCube());
    auto cubeMaterial = New<Material>(Shader::Find("Unlit/Color"));
    // The unlit shader takes no light into account, so the faces share this colour and the scene
    // needs no lamp.
    cubeMaterial->set_color(Color(0.3f, 0.6f, 0.9f, 1));
    cube->AddComponent<MeshRenderer>()->set_sharedMaterial(cubeMaterial);

    // A stencil hole: the mask writes 1 and no colour; the quad above it shows only there.
    auto maskMaterial = New<Material>(Shader::Find("UI/Default"));
    maskMaterial->SetFloat("_Stencil", 1);
    maskMaterial->SetFloat("_StencilComp", 8);  // always
    maskMaterial->SetFloat("_StencilOp", 2);    // replace
    maskMaterial->SetFloat("_ColorMask", 0);
    // Order 10 against 11 for the quad: the stencil value has to be written before the quad is
    // tested against it.
    auto mask = sprite(ring, {5, -2.5f, 0}, 0, Color(1, 1, 1, 1), 10);
    mask->transform()->set_localScale({1.5f, 1.5f, 1});
    mask->set_sharedMaterial(maskMaterial);
    auto maskedMaterial = New<Material>(Shader::Find("UI/Default"));
    maskedMaterial->SetFloat("_Stencil", 1);
    maskedMaterial->SetFloat("_StencilComp", 3);  // equal
    maskedMaterial->SetColor("_Color", Color(1, 1, 1, 1));
    auto masked = sprite(checker, {5, -2.5f, 0}, 0, Color(1, 1, 1, 1), 11);
    // The 2-unit image becomes 5 units wide against the mask's 3, so the quad reaches past the
    // mask on all sides and its own edges do not decide what is seen.
    masked->transform()->set_localScale({2.5f, 2.5f, 1});
    masked->set_sharedMaterial(maskedMaterial);
}

}  // namespace CorvaneTest
