// A frame that draws exactly what the last one drew leaves the kept pixels as they are; any
// change to what is drawn draws it again. Depth tests that cannot fail are left off, and ones
// that can still hide what lies behind.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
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

constexpr int W = 64, H = 48;  // 10 pixels a unit with the camera below, the origin in the middle

Ref<Texture2D> Solid(Color32 c) {
    auto t = New<Texture2D>(10, 10);
    t->SetPixels32(std::vector<Color32>(100, c));
    t->Apply();
    return t;
}

Camera* OrthoCamera() {
    auto go = GameObject::Create("Main Camera");
    go->transform()->set_position({0, 0, -10});
    auto cam = go->AddComponent<Camera>();
    cam->set_orthographic(true);
    cam->set_orthographicSize(2.4f);
    cam->set_clearFlags(CameraClearFlags::SolidColor);
    cam->set_backgroundColor(Color(0, 0, 0, 1));
    return cam.get();
}

Ref<SpriteRenderer> SpriteAt(const Ref<Texture2D>& texture, Vector3 at) {
    auto go = GameObject::Create("Sprite");
    go->transform()->set_position(at);
    auto r = go->AddComponent<SpriteRenderer>();
    r->set_sprite(Sprite::Create(texture, Rect(0, 0, 10, 10), {0.5f, 0.5f}, 10));
    return r;
}

std::array<int, 4> At(const std::vector<std::uint8_t>& image, int x, int y) {  // from the bottom left
    const std::size_t o = (static_cast<std::size_t>(H - 1 - y) * W + static_cast<std::size_t>(x)) * 4;
    return {image[o], image[o + 1], image[o + 2], image[o + 3]};
}

constexpr std::array<int, 4> kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255}, kBlue{0, 0, 255, 255};

struct FrameReuse : ::testing::Test {
    CorvaneTest::SteppedPlayer player;
    void SetUp() override { Screen::SetSize(W, H); }
};

TEST_F(FrameReuse, AnUnchangedFrameKeepsThePixelsAndAnyChangeDrawsAgain) {
    GLDevice& gl = TestSupport::HeadlessDisplay().device();
    Camera* camera = OrthoCamera();
    auto texture = Solid({255, 255, 255, 255});
    auto sprite = SpriteAt(texture, {-1, 0, 0});
    sprite->set_color(Color(1, 0, 0, 1));
    SceneRenderer renderer(gl);
    renderer.RenderFrame(W, H);
    EXPECT_FALSE(renderer.stats().frameReused);
    const auto first = gl.ReadPixels();
    ASSERT_EQ(At(first, 22, 24), kRed);
    renderer.RenderFrame(W, H);
    EXPECT_TRUE(renderer.stats().frameReused);
    EXPECT_EQ(renderer.stats().drawCalls, 0);
    EXPECT_EQ(gl.ReadPixels(), first);

    constexpr std::array<int, 4> kNavy{0, 0, 128, 255};
    struct Case {
        std::string name;
        std::function<void()> change;
        std::array<int, 4> sprite;      // where the sprite was first
        std::array<int, 4> background;  // a corner
    };
    const std::vector<Case> cases = {
        {"moved", [&] { sprite->transform()->set_position({1, 0, 0}); }, kBlack, kBlack},
        {"moved back", [&] { sprite->transform()->set_position({-1, 0, 0}); }, kRed, kBlack},
        {"tinted", [&] { sprite->set_color(Color(0, 0, 1, 1)); }, kBlue, kBlack},
        {"texture changed",
         [&] {
             texture->SetPixels32(std::vector<Color32>(100, {255, 255, 128, 255}));
             texture->Apply();
         },
         kNavy, kBlack},
        {"background", [&] { camera->set_backgroundColor(Color(0, 0, 1, 1)); }, kNavy, kBlue},
        {"disabled", [&] { sprite->set_enabled(false); }, kBlue, kBlue},
        // Somebody else drew on the device in between: its pixels are not ours any more.
        {"another frame on the device",
         [&] {
             gl.BeginFrame(W, H);
             gl.Clear(ClearAll, Color(0, 1, 0, 1));
             gl.EndFrame();
         },
         kBlue, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        renderer.RenderFrame(W, H);
        EXPECT_FALSE(renderer.stats().frameReused);
        EXPECT_EQ(At(gl.ReadPixels(), 22, 24), c.sprite);
        EXPECT_EQ(At(gl.ReadPixels(), 2, 2), c.background);
        renderer.RenderFrame(W, H);
        EXPECT_TRUE(renderer.stats().frameReused);
        EXPECT_EQ(renderer.stats().drawCalls, 0);
        EXPECT_EQ(At(gl.ReadPixels(), 22, 24), c.sprite);
        EXPECT_EQ(At(gl.ReadPixels(), 2, 2), c.background);
    }
}

TEST_F(FrameReuse, ADeviceThatKeepsNoPixelsIsSentEveryFrame) {
    RecordingDevice device;
    OrthoCamera();
    SpriteAt(Solid({255, 0, 0, 255}), {-1, 0, 0});
    SceneRenderer renderer(device);
    for (int frame = 0; frame < 2; ++frame) {
        renderer.RenderFrame(W, H);
        EXPECT_FALSE(renderer.stats().frameReused);
        EXPECT_EQ(device.draws().size(), 1u);
        EXPECT_EQ(device.clears().size(), 1u);
    }
}

// The draws of a frame are sent after all of it is collected: each camera's batch keeps its
// own vertices.
TEST_F(FrameReuse, EveryCameraDrawsItsOwnBatch) {
    RecordingDevice device;
    Camera* left = OrthoCamera();
    left->set_cullingMask(1 << 0);
    Camera* right = OrthoCamera();
    right->set_cullingMask(1 << 1);
    right->set_depth(1);
    right->set_clearFlags(CameraClearFlags::Nothing);
    SpriteAt(Solid({255, 0, 0, 255}), {-1, 0, 0});
    SpriteAt(Solid({255, 0, 0, 255}), {1, 0, 0})->gameObject()->set_layer(1);
    SceneRenderer renderer(device);
    renderer.RenderFrame(W, H);
    ASSERT_EQ(device.draws().size(), 2u);
    EXPECT_LT(device.draws()[0].vertices[0].position.x, 0);
    EXPECT_GT(device.draws()[1].vertices[0].position.x, 0);
}

// A batch says it clips nothing only when none of its vertices does (the device then draws it
// without the per-fragment clip test); meshes carry no clip rectangles.
TEST_F(FrameReuse, BatchesWithoutClipRectanglesSaySo) {
    // A quad with one clipping vertex, as a masked UI element would give.
    struct Clipping : Renderer {
        Ref<Material> material = New<Material>(Shader::Find("Sprites/Default"));
        void Collect(std::vector<DrawItem>& out) const override {
            DrawItem item;
            item.renderer = this;
            item.material = material.get();
            item.isQuad = true;
            item.quad[2].clipRect = {-1, -1, 0, 0};
            out.push_back(item);
        }
    };
    RecordingDevice device;
    OrthoCamera();
    SpriteAt(Solid({255, 0, 0, 255}), {-1, 0, 0})->set_sortingOrder(0);
    GameObject::Create("Clipped")->AddComponent<Clipping>()->set_sortingOrder(1);
    auto quad = GameObject::Create("Quad");
    quad->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad());
    quad->AddComponent<MeshRenderer>()->set_sharedMaterial(New<Material>(Shader::Find("Unlit/Color")));
    SceneRenderer renderer(device);
    renderer.RenderFrame(W, H);
    ASSERT_EQ(device.draws().size(), 3u);
    EXPECT_TRUE(device.draws()[0].unclipped);   // the opaque quad first
    EXPECT_TRUE(device.draws()[1].unclipped);   // the plain sprite
    EXPECT_FALSE(device.draws()[2].unclipped);  // the one with a clip rectangle
}

TEST_F(FrameReuse, DepthWrittenThisFrameStillHidesWhatLiesBehind) {
    GLDevice& gl = TestSupport::HeadlessDisplay().device();
    OrthoCamera();
    auto quad = GameObject::Create("Quad");
    quad->transform()->set_position({0, 0, 1});
    quad->transform()->set_localScale({2, 2, 1});
    quad->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad());
    auto opaque = New<Material>(Shader::Find("Unlit/Color"));
    opaque->set_color(Color(0, 0, 1, 1));
    quad->AddComponent<MeshRenderer>()->set_sharedMaterial(opaque);
    SpriteAt(Solid({255, 0, 0, 255}), {0, 0, 5});   // behind the quad: hidden
    SpriteAt(Solid({255, 0, 0, 255}), {-2, 0, 5});  // beside it: seen
    SceneRenderer renderer(gl);
    renderer.RenderFrame(W, H);
    const auto image = gl.ReadPixels();
    EXPECT_EQ(At(image, 32, 24), kBlue);
    EXPECT_EQ(At(image, 12, 24), kRed);
}

}  // namespace
