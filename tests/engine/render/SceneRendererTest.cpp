/*
 * Builds small scenes of cameras, sprites, meshes and debug lines, renders them and checks what
 * reached the device. Most tests draw into a RecordingDevice and read back its clears and draws
 * and the renderer's stats, which describe the latest RenderFrame; one draws through a headless GL
 * device and compares pixels. Objects made with GameObject::Create are found by the renderer
 * without being handed to it, and changes to them show in the next RenderFrame even with no player
 * frame in between. The player's own frames move the clock, which decides how long debug lines
 * live.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/ObjectDocument.h"
#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DebugLines.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RecordingDevice.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/runtime/Application.h"
#include "support/HeadlessDisplay.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace Engine::Render;

namespace {

// Fills the whole texture with one colour. Apply comes after the pixels are set, since it is the
// step that makes a change count for the renderer.
Ref<Texture2D> Solid(int w, int h, Color32 c) {
    auto t = New<Texture2D>(w, h);
    t->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(w * h), c));
    t->Apply();
    return t;
}

// The camera sits at z = -10 and looks along +z, so sprites at z = 0 are 10 units in front of it.
// The size is half the visible height: 5 shows 10 units, which is 10 pixels a unit on a screen 100
// pixels high. The returned pointer owns nothing; the scene keeps the camera alive after the local
// refs are gone.
Camera* OrthoCamera(float size = 5, Vector3 at = {0, 0, -10}) {
    auto go = GameObject::Create("Main Camera");
    go->set_tag("MainCamera");
    go->transform()->set_position(at);
    auto cam = go->AddComponent<Camera>();
    cam->set_orthographic(true);
    cam->set_orthographicSize(size);
    cam->set_clearFlags(CameraClearFlags::SolidColor);
    cam->set_backgroundColor(Color(0, 0, 0, 1));
    return cam.get();
}

// The sprite covers the whole texture with its pivot in the centre, so `at` is the middle of the
// drawn square. Its size in units is pixels divided by pixelsPerUnit: a 4 x 4 texture at the
// default of 1 is 4 units wide. Callers may drop the result, as the object stays in the scene.
Ref<SpriteRenderer> SpriteAt(const Ref<Texture2D>& texture, Vector3 at, int order = 0, float pixelsPerUnit = 1) {
    auto go = GameObject::Create("Sprite");
    go->transform()->set_position(at);
    auto r = go->AddComponent<SpriteRenderer>();
    r->set_sprite(Sprite::Create(texture, Rect(0, 0, static_cast<float>(texture->width()),
                                               static_cast<float>(texture->height())), {0.5f, 0.5f}, pixelsPerUnit));
    r->set_sortingOrder(order);
    return r;
}

// Each test gets its own player and device, so no draws or objects are carried over. The player is
// declared first and therefore destroyed last, after the device and after the SceneRenderer local
// to a test.
struct RenderScene : ::testing::Test {
    CorvaneTest::SteppedPlayer player;
    RecordingDevice device;
    void SetUp() override { Screen::SetSize(200, 100); }
};

}  // namespace

// The lower depth draws first, so the camera made second (-1) gives clears()[0] and the one made
// first (5) gives clears()[1].
TEST_F(RenderScene, CamerasDrawByDepthIntoTheirViewports) {
    Camera* first = OrthoCamera();
    first->set_depth(5);
    Camera* second = OrthoCamera();
    second->set_depth(-1);
    // Viewports are fractions of the screen: x 0.5 and width 0.5 of 200 pixels give the right
    // half, 100 to 200, at full height.
    second->set_rect(Rect(0.5f, 0, 0.5f, 1));
    second->set_clearFlags(CameraClearFlags::Depth);
    SceneRenderer renderer(device);
    player.Frame();
    renderer.RenderFrame(200, 100);
    ASSERT_EQ(device.clears().size(), 2u);
    EXPECT_EQ(device.clears()[0].viewport, (RectInt{100, 0, 100, 100}));
    // Clearing by depth leaves the colour already drawn in place, but the stencil is cleared along
    // with the depth.
    EXPECT_EQ(device.clears()[0].flags, ClearDepth | ClearStencil);
    EXPECT_EQ(device.clears()[1].viewport, (RectInt{0, 0, 200, 100}));
    EXPECT_EQ(device.clears()[1].flags, ClearAll);
    EXPECT_EQ(renderer.stats().cameras, 2);
    // Both cameras carry the MainCamera tag. The one made first wins, although it is the last to
    // draw.
    EXPECT_EQ(Camera::main(), first);
}

TEST_F(RenderScene, SpritesOfOneTextureBatchAndOrderSplitsBatches) {
    OrthoCamera();
    const auto a = Solid(4, 4, {255, 0, 0, 255}), b = Solid(4, 4, {0, 255, 0, 255});
    SpriteAt(a, {-2, 0, 0}, 0);
    SpriteAt(a, {0, 0, 0}, 0);
    SpriteAt(a, {2, 0, 0}, 0);
    // An opaque mesh: drawn first, whatever its sorting order.
    auto cube = GameObject::Create("Cube");
    cube->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateCube());
    cube->AddComponent<MeshRenderer>()->set_sharedMaterial(New<Material>(Shader::Find("Unlit/Color")));
    SceneRenderer renderer(device);
    player.Frame();
    renderer.RenderFrame(200, 100);
    ASSERT_EQ(device.draws().size(), 2u);
    EXPECT_EQ(device.draws()[0].program, "Unlit/Color");
    // Six faces of two triangles, three indices each: 6 * 2 * 3 = 36.
    EXPECT_EQ(device.draws()[0].indices.size(), 36u);
    EXPECT_EQ(device.draws()[1].program, "Sprites/Default");
    // Three sprites of two triangles each share one draw: 3 * 6 = 18 indices.
    EXPECT_EQ(device.draws()[1].indices.size(), 18u);
    // Only the sprite run counts as a batch; the cube is a draw of its own and is not included.
    EXPECT_EQ(renderer.stats().batches, 1);

    // A sprite of another texture sorted between them splits the run.
    SpriteAt(b, {1, 0, 0}, 1);
    // Same texture as the first three, but it cannot join their batch: it has to be drawn after
    // the sprite of order 1, which it overlaps.
    SpriteAt(a, {3, 0, 0}, 2);
    renderer.RenderFrame(200, 100);
    // The recorded draws are those of this frame alone: the cube, then batches of three, one and
    // one sprites. Had the first frame's two draws been kept, there would be six.
    ASSERT_EQ(device.draws().size(), 4u);
    EXPECT_EQ(device.draws()[1].indices.size(), 18u);
    EXPECT_EQ(device.draws()[2].indices.size(), 6u);
    EXPECT_EQ(device.draws()[3].indices.size(), 6u);
    EXPECT_NE(device.draws()[1].FindTexture("_MainTex"), device.draws()[2].FindTexture("_MainTex"));
}

// Upload counts start again at zero with each RenderFrame, so every check below speaks of the
// single frame before it.
TEST_F(RenderScene, UnchangedSpritesAndTexturesAreNotSentAgain) {
    OrthoCamera();
    const auto texture = Solid(4, 4, {255, 255, 255, 255});
    auto moving = SpriteAt(texture, {0, 0, 0});
    SpriteAt(texture, {1, 0, 0});
    SceneRenderer renderer(device);
    renderer.RenderFrame(200, 100);
    // Both sprites share one texture and sorting order, so they form one batch and cost one upload
    // of geometry and one of pixels.
    EXPECT_EQ(renderer.stats().batchUploads, 1);
    EXPECT_EQ(renderer.stats().textureUploads, 1);
    renderer.RenderFrame(200, 100);
    EXPECT_EQ(renderer.stats().batchUploads, 0);
    EXPECT_EQ(renderer.stats().textureUploads, 0);
    // Moving one sprite changes the positions in the batch, while the new pixel changes only the
    // texture. The two are counted apart, so each must come to exactly one.
    moving->transform()->set_position({0, 1, 0});
    texture->SetPixel(0, 0, Color(0, 0, 0, 1));
    texture->Apply();
    renderer.RenderFrame(200, 100);
    EXPECT_EQ(renderer.stats().batchUploads, 1);
    EXPECT_EQ(renderer.stats().textureUploads, 1);
}

TEST_F(RenderScene, CullingMasksLayersAndDisabledRenderers) {
    Camera* cam = OrthoCamera();
    const auto texture = Solid(2, 2, {255, 255, 255, 255});
    auto onUi = SpriteAt(texture, {0, 0, 0});
    onUi->gameObject()->set_layer(5);
    auto off = SpriteAt(texture, {1, 0, 0});
    off->set_enabled(false);
    auto inactive = SpriteAt(texture, {2, 0, 0});
    inactive->gameObject()->SetActive(false);
    SceneRenderer renderer(device);
    renderer.RenderFrame(200, 100);
    // Only the sprite on layer 5 is left. The second is out through its component's enabled flag,
    // the third through its inactive object.
    EXPECT_EQ(renderer.stats().items, 1);
    // The mask has one bit per layer. This clears bit 5 and leaves the other layers visible.
    cam->set_cullingMask(~(1 << 5));
    renderer.RenderFrame(200, 100);
    EXPECT_EQ(renderer.stats().items, 0);
    // Layers index the bits of a 32-bit mask, so 31 is the highest and 32 is refused.
    EXPECT_THROW(onUi->gameObject()->set_layer(32), ArgumentException);
}

TEST_F(RenderScene, MaterialCopiesAndStencilProperties) {
    OrthoCamera();
    auto sprite = SpriteAt(Solid(2, 2, {255, 255, 255, 255}), {0, 0, 0});
    auto ui = New<Material>(Shader::Find("UI/Default"));
    sprite->set_sharedMaterial(ui);
    // The first call to material() copies the shared material for this renderer and names the copy
    // after it; later calls return that same copy. Edits through `own` therefore never reach `ui`.
    Ref<Material> own = sprite->material();
    EXPECT_NE(own, ui);
    EXPECT_EQ(own->name(), "UI/Default (Instance)");
    EXPECT_EQ(sprite->material(), own);  // made once
    own->SetFloat("_Stencil", 1);
    // Stencil and colour mask settings are plain float properties of the material, so the enum is
    // stored as a number and turned back into render state when the sprite is drawn.
    own->SetFloat("_StencilComp", static_cast<float>(CompareFunction::NotEqual));
    own->SetFloat("_StencilReadMask", 1);
    own->SetFloat("_StencilWriteMask", 0);
    // A colour mask of 0 writes no colour channel at all.
    own->SetFloat("_ColorMask", 0);
    own->SetColor("_Color", Color(1, 0, 0, 1));
    SceneRenderer renderer(device);
    renderer.RenderFrame(200, 100);
    ASSERT_EQ(device.draws().size(), 1u);
    const RecordedDraw& d = device.draws()[0];
    EXPECT_EQ(d.state.stencil.comparison, CompareFunction::NotEqual);
    EXPECT_EQ(d.state.stencil.reference, 1);
    EXPECT_EQ(d.state.stencil.readMask, 1);
    EXPECT_EQ(d.state.stencil.writeMask, 0);
    EXPECT_EQ(d.state.colorMask, 0);
    ASSERT_NE(d.FindUniform("_Color"), nullptr);
    EXPECT_EQ(d.FindUniform("_Color")->value[0], 1.0f);
    EXPECT_EQ(d.FindUniform("_Color")->value[1], 0.0f);
    // The shared material keeps its defaults: no stencil test.
    EXPECT_FALSE(ui->renderState().stencil.enabled());
    // An unknown shader name gives null instead of an exception.
    EXPECT_EQ(Shader::Find("No/Such"), nullptr);
}

TEST_F(RenderScene, CameraPointsRoundTripAndRaysLeaveTheNearPlane) {
    // The camera's x and y, (1, 2), land in the middle of the screen at pixel (100, 50).
    Camera* ortho = OrthoCamera(5, {1, 2, -10});
    // Orthographic: half-height 5 over 100 pixels, the aspect 2.
    EXPECT_TRUE(Vector3::Approximately(ortho->WorldToScreenPoint({1, 2, 0}), {100, 50, 10}, 1e-3f));
    // 10 units right and 5 up of the camera, at 10 pixels a unit, is the top right corner: 100 +
    // 100 and 50 + 50. Screen z is the distance in front of the camera, 5 - (-10) = 15.
    EXPECT_TRUE(Vector3::Approximately(ortho->WorldToScreenPoint({11, 7, 5}), {200, 100, 15}, 1e-3f));
    // The way back: (150 - 100) / 10 + 1 = 6, (25 - 50) / 10 + 2 = -0.5, and depth 10 from z = -10
    // is z = 0.
    EXPECT_TRUE(Vector3::Approximately(ortho->ScreenToWorldPoint({150, 25, 10}), {6, -0.5f, 0}, 1e-3f));

    auto go = GameObject::Create("Perspective");
    go->transform()->set_position({0, 0, -10});
    go->transform()->set_rotation(Quaternion::Euler(0, 90, 0));  // looks along +x
    auto cam = go->AddComponent<Camera>();
    const Ray centre = cam->ScreenPointToRay({100, 50, 0});
    EXPECT_TRUE(Vector3::Approximately(centre.direction, {1, 0, 0}, 1e-4f));
    // A ray starts on the near plane, not at the camera: 0.3 along the view direction, which is +x
    // here.
    EXPECT_TRUE(Vector3::Approximately(centre.origin, {0.3f, 0, -10}, 1e-4f));
    // Both points lie in front of the turned camera, 5 and 20 units along +x, and off its axis, so
    // a mix-up of axes or signs would show.
    for (const Vector3& p : {Vector3(5, 1, -9), Vector3(20, -3, -14)}) {
        const Vector3 s = cam->WorldToScreenPoint(p);
        EXPECT_TRUE(Vector3::Approximately(cam->ScreenToWorldPoint(s), p, 1e-3f)) << s.ToString();
        const Ray ray = cam->ScreenPointToRay(s);
        // The ray's origin lies on the line from the camera through p, so the direction from that
        // origin to p must equal the ray's own.
        const Vector3 toP = (p - ray.origin).normalized();
        EXPECT_TRUE(Vector3::Approximately(toP, ray.direction, 1e-3f));
    }
}

TEST_F(RenderScene, DrawsTheSceneOnTheGpu) {
    // Replaces the fixture's 200 x 100, so that the screen agrees with the size given to
    // RenderFrame and the camera's aspect fits the image.
    Screen::SetSize(64, 48);
    GLDevice& gl = TestSupport::HeadlessDisplay().device();
    OrthoCamera(2.4f);  // 4.8 units over 48 pixels: 10 pixels a unit, the origin in the middle
    SpriteAt(Solid(10, 10, {255, 0, 0, 255}), {-2, 0, 0}, 0, 10);  // one unit square
    auto quad = GameObject::Create("Quad");
    // 2 units right of the middle, so its centre is at pixel 32 + 20 = 52.
    quad->transform()->set_position({2, 0, 1});
    quad->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad());
    auto mat = New<Material>(Shader::Find("Unlit/Color"));
    mat->set_color(Color(0, 0, 1, 1));
    quad->AddComponent<MeshRenderer>()->set_sharedMaterial(mat);
    {
        SceneRenderer renderer(gl);
        renderer.RenderFrame(64, 48);
        const auto image = gl.ReadPixels();
        auto at = [&](int x, int y) {  // from the bottom left
            // The image is stored from the top row down with 4 bytes a pixel, so y is flipped:
            // at(12, 40) reads row 7, offset (7 * 64 + 12) * 4 = 1840.
            const std::size_t o = (static_cast<std::size_t>(47 - y) * 64 + static_cast<std::size_t>(x)) * 4;
            return std::array<int, 4>{image[o], image[o + 1], image[o + 2], image[o + 3]};
        };
        EXPECT_EQ(at(12, 24), (std::array<int, 4>{255, 0, 0, 255}));  // the sprite, 2 units left
        EXPECT_EQ(at(52, 24), (std::array<int, 4>{0, 0, 255, 255}));  // the quad faces the camera
        // Background: the gap between the two squares, then a point 16 pixels above the sprite's
        // centre, beyond its half-height of 5.
        EXPECT_EQ(at(32, 24), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(at(12, 40), (std::array<int, 4>{0, 0, 0, 255}));
    }
}

TEST_F(RenderScene, DebugLinesAreDrawnWhileTheOverlayIsOnForTheirDuration) {
    OrthoCamera();
    SceneRenderer renderer(device);
    DebugLines::DrawLine({0, 0, 0}, {1, 1, 0}, Color(1, 0, 0, 1));                 // this frame only
    DebugLines::DrawRay({0, 0, 0}, {0, 2, 0}, Color(0, 1, 0, 1), 0.5f, false);     // half a second, over all
    renderer.RenderFrame(200, 100);
    EXPECT_TRUE(device.draws().empty());  // the overlay is off by default
    DebugLines::set_overlayEnabled(true);
    // Both lines are still here although a frame was rendered since: rendering does not age them,
    // player.Frame does.
    renderer.RenderFrame(200, 100);
    // The two lines differ in depth testing, which is render state, so they cannot share a draw.
    ASSERT_EQ(device.draws().size(), 2u);
    EXPECT_EQ(device.draws()[0].primitive, Primitive::Lines);
    EXPECT_EQ(device.draws()[0].indices.size(), 2u);
    EXPECT_EQ(device.draws()[0].state.depthTest, CompareFunction::LessEqual);
    EXPECT_EQ(device.draws()[1].state.depthTest, CompareFunction::Disabled);
    // DrawRay takes a start and an offset, not an end point; with the start at the origin the end
    // equals the offset.
    EXPECT_EQ(device.draws()[1].vertices[device.draws()[1].indices[1]].position, Vector3(0, 2, 0));
    player.Frame(0.25);
    renderer.RenderFrame(200, 100);
    ASSERT_EQ(device.draws().size(), 1u);  // the one-frame line is gone
    // 0.25 + 0.3 = 0.55 seconds have passed, more than the ray's 0.5.
    player.Frame(0.3);
    renderer.RenderFrame(200, 100);
    EXPECT_TRUE(device.draws().empty());
    // The switch is static and would outlive this test, so it goes back to its default of off.
    DebugLines::set_overlayEnabled(false);
}

TEST_F(RenderScene, DocumentsSwitchRenderersOffAndOn) {
    // The second component has no "enabled" entry, which leaves it on.
    auto root = BuildTemplateDocument(R"({"name": "T", "components": [{"type": "SpriteRenderer", "enabled": false},
                                                                       {"type": "MeshRenderer"}]})",
                                      "T", nullptr);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->GetComponent<SpriteRenderer>()->enabled());
    EXPECT_TRUE(root->GetComponent<MeshRenderer>()->enabled());
}

TEST_F(RenderScene, DestroyedMaterialsAndTexturesAreNotDrawnAndTheirCopiesGo) {
    OrthoCamera();
    const auto texture = Solid(2, 2, {255, 255, 255, 255});
    auto a = SpriteAt(texture, {0, 0, 0});
    auto b = SpriteAt(Solid(2, 2, {9, 9, 9, 255}), {1, 0, 0});
    auto own = New<Material>(Shader::Find("Sprites/Default"));
    // With a material of its own for `b`, destroying it below does not touch `a`, which keeps the
    // default one.
    b->set_sharedMaterial(own);
    SceneRenderer renderer(device);
    renderer.RenderFrame(200, 100);
    EXPECT_EQ(device.draws().size(), 2u);
    // Taken after the first frame, when both textures have been uploaded, as the base for the
    // count at the end.
    const std::size_t textures = device.textureCount();
    Object::DestroyImmediate(own);
    Object::DestroyImmediate(texture);
    renderer.RenderFrame(200, 100);
    // Without its material b is not drawn; without its texture neither is a, and the GPU copy
    // of the destroyed texture is freed.
    ASSERT_EQ(device.draws().size(), 0u);
    // Exactly one copy goes: the texture of `b` still exists, so its copy stays even though `b` is
    // no longer drawn.
    EXPECT_EQ(device.textureCount(), textures - 1);
}
