// Drawing as scripts drive it: a camera, sprites cut from a texture, a material with stencil
// values, and touches read back from Input.
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/Input.h"
#include "engine/render/RecordingDevice.h"
#include "engine/render/SceneRenderer.h"
#include "engine/runtime/Application.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

// The player is held by pointer so that SetUp, and not the construction of the fixture, decides
// when it starts.
class LuaExportsRender : public CorvaneTest::LuaFixture {
protected:
    // The player comes first and the screen size second, so the Lua side starts with a running
    // application and a 320x240 screen. The pixel positions in the tests, such as the centre at
    // (160, 120), depend on that size.
    void SetUp() override {
        player = std::make_unique<CorvaneTest::SteppedPlayer>();
        Engine::Screen::SetSize(320, 240);
        LuaFixture::SetUp();
    }
    std::unique_ptr<CorvaneTest::SteppedPlayer> player;
};

// The script builds the scene, one frame is stepped, and the renderer then draws into a device
// that records its draws, so the result can be checked without a GPU.
TEST_F(LuaExportsRender, ScriptsBuildASceneThatTheRendererDraws) {
    Run(R"(
        local camObject = GameObject('Main Camera')
        camObject.tag = 'MainCamera'
        camObject.transform.position = Vector3(0, 0, -10)
        cam = camObject:AddComponent('Camera')
        cam.orthographic = true
        cam.orthographicSize = 12
        cam.clearFlags = CameraClearFlags.SolidColor
        cam.backgroundColor = Color(0, 0, 0, 1)

        local texture = Texture2D(8, 8)
        texture.filterMode = FilterMode.Point
        texture:SetPixel(0, 0, Color(1, 0, 0, 1))
        texture:Apply()
        local sprite = Sprite.Create(texture, Rect(0, 0, 8, 8), Vector2(0.5, 0.5), 8)
        for i = 1, 3 do
            local go = GameObject('Sprite ' .. i)
            go.transform.position = Vector3(i, 0, 0)
            local r = go:AddComponent('SpriteRenderer')
            r.sprite = sprite
            r.sortingOrder = 1
        end
        local masked = GameObject('Masked'):AddComponent('SpriteRenderer')
        masked.sprite = sprite
        masked.sortingOrder = 2
        local m = masked.material
        m.shader = Shader.Find('UI/Default')
        m:SetFloat('_Stencil', 1)
        m:SetFloat('_StencilComp', CompareFunction.Equal)
        materialName = m.name
        screen = Screen.width .. 'x' .. Screen.height
        mainIsOurs = Camera.main == cam
        worldAtCentre = cam:ScreenToWorldPoint(Vector3(160, 120, 10))
    )");
    // Reading masked.material gives this renderer a copy of the default material. The copy keeps
    // its name when the shader is replaced, so the name still speaks of Sprites-Default.
    EXPECT_EQ(Eval("materialName").AsString(), "Sprites-Default (Instance)");
    EXPECT_EQ(Eval("screen").AsString(), "320x240");
    EXPECT_TRUE(Eval("mainIsOurs").AsBool());
    // Pixel (160, 120) is the middle of the screen and the camera sits at x = 0, so the point lies
    // on its axis.
    EXPECT_NEAR(Eval("worldAtCentre.x").AsNumber(), 0.0, 1e-4);
    player->Frame();
    Engine::Render::RecordingDevice device;
    Engine::Render::SceneRenderer renderer(device);
    renderer.RenderFrame(320, 240);
    // Four renderers give two draws: the first three share material, texture and sorting order,
    // while the masked one has its own material and order 2, which also puts it last.
    ASSERT_EQ(device.draws().size(), 2u);
    // A sprite is a quad of two triangles, so 3 x 6 = 18 indices.
    EXPECT_EQ(device.draws()[0].indices.size(), 18u);  // three sprites, one draw
    EXPECT_EQ(device.draws()[1].program, "UI/Default");
    // The script set the comparison as a float property of the material; here it has become device
    // state.
    EXPECT_EQ(device.draws()[1].state.stencil.comparison, Engine::Render::CompareFunction::Equal);
}

TEST_F(LuaExportsRender, TouchesReachScriptsAsTables) {
    Engine::InputEvent down;
    down.kind = Engine::InputEvent::Kind::TouchDown;
    down.id = 4;
    down.position = {12, 34};
    Engine::Input::Queue(down);
    // The queued event becomes visible to Input when the frame is stepped, so the script has to
    // run after this.
    player->Frame();
    Run(R"(
        local t = Input.GetTouch(0)
        seen = string.format('%d %d %d %g,%g', Input.touchCount, t.fingerId, t.phase, t.position.x, t.position.y)
        began = t.phase == TouchPhase.Began
    )");
    // One touch, finger 4, phase 0, which is Began, at 12,34.
    EXPECT_EQ(Eval("seen").AsString(), "1 4 0 12,34");
    EXPECT_TRUE(Eval("began").AsBool());
    // With one touch the valid index is 0, and asking past the end raises a script error instead
    // of returning nil.
    EXPECT_NE(ErrorOf("Input.GetTouch(1)"), "");
    EXPECT_FALSE(Eval("Input.GetKey('space')").AsBool());
}

}  // namespace

namespace {

// The ray goes through the middle of the screen, straight along z to the box. The script guards
// against a miss, so a miss shows up as 'nothing' and -1 in the checks below.
TEST_F(LuaExportsRender, CameraRaysHitColliders) {
    Run(R"(
        local camObject = GameObject('Main Camera')
        camObject.transform.position = Vector3(0, 0, -10)
        local cam = camObject:AddComponent('Camera')
        local box = GameObject('Box')
        box.transform.position = Vector3(0, 0, 5)
        box:AddComponent('BoxCollider')
        local ray = cam:ScreenPointToRay(Vector3(160, 120, 0))
        local hit = Physics.Raycast(ray, 100)
        hitName = hit and hit.collider.gameObject.name or 'nothing'
        distance = hit and hit.distance or -1
    )");
    EXPECT_EQ(Eval("hitName").AsString(), "Box");
    // From the near plane (0.3 in front of the camera) to the box's face at z = 4.5.
    EXPECT_NEAR(Eval("distance").AsNumber(), 14.5 - 0.3, 1e-3);
}

}  // namespace
