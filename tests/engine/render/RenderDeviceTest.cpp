/*
 * Render devices are tested at their lowest level, with hand-built meshes, programs and draw
 * calls. The GL tests share one headless device: each builds its resources through the fixture,
 * draws between BeginFrame and EndFrame, then reads the pixels back and checks single points.
 * Images are stored from the top row down while the checks count from the bottom, so At converts
 * between the two. The remaining tests cover PNG encoding and the recording device, which keeps
 * the draws for inspection instead of giving pixels.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/ImageIO.h"
#include "engine/render/RecordingDevice.h"
#include "engine/render/Texture2D.h"
#include "support/HeadlessDisplay.h"

using namespace Engine;
using namespace Engine::Render;

namespace {

// Clip space -1 to 1 spans this frame, so a quad from -1 to 0 on both axes covers 32 by 24 pixels.
constexpr int W = 64, H = 48;

// A quad over [x0, x1] x [y0, y1] in clip space, uv 0..1 from the bottom left.
void AddQuad(std::vector<DeviceVertex>& v, std::vector<std::uint32_t>& i, float x0, float y0, float x1, float y1,
             Color32 color = {255, 255, 255, 255}, Vector4 clip = DeviceVertex::noClip()) {
    // Indices are offset by the vertices already present, so several quads can share one mesh: the
    // second gets 4, 5, 6, 6, 7, 4.
    const auto base = static_cast<std::uint32_t>(v.size());
    const std::array<std::array<float, 4>, 4> corners{{{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}, {x1, y0, 1, 0}}};
    for (const auto& c : corners) {
        DeviceVertex d;
        d.position = {c[0], c[1], 0};
        d.uv0 = {c[2], c[3]};
        d.color = color;
        d.clipRect = clip;
        v.push_back(d);
    }
    for (std::uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u}) i.push_back(base + k);
}

// The channels are ints so that failures print numbers rather than characters and differences can
// be taken without wrapping.
struct Pixel {
    int r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};
// GoogleTest uses this to print the pixels when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// x from the left, y from the bottom, as GL counts.
Pixel At(const std::vector<std::uint8_t>& image, int x, int y) {
    // The row is flipped: y = 0 is the last stored row, 47. For x = 5, y = 5 the row is 42, so the
    // offset is (42 * 64 + 5) * 4 = 10772.
    const std::size_t o = (static_cast<std::size_t>(H - 1 - y) * W + static_cast<std::size_t>(x)) * 4;
    return {image[o], image[o + 1], image[o + 2], image[o + 3]};
}

class GLDeviceTest : public ::testing::Test {
protected:
    // The device outlives each test, so whatever a test creates on it has to be destroyed again.
    GLDevice& device = TestSupport::HeadlessDisplay().device();

    ProgramId Program(const std::string& name) {
        // An unknown name fails the expectation, but the test goes on and dereferences the
        // pointer, so pass only names of built-in shaders.
        const BuiltinShader* s = FindBuiltinShader(name);
        EXPECT_NE(s, nullptr) << name;
        return m_programs.emplace_back(device.CreateProgram(s->source));
    }
    MeshId Mesh(const std::vector<DeviceVertex>& v, const std::vector<std::uint32_t>& i) {
        const MeshId id = m_meshes.emplace_back(device.CreateMesh());
        device.UpdateMesh(id, v, i);
        return id;
    }
    DrawCall Call(ProgramId program, MeshId mesh, RenderState state = {}) {
        DrawCall c;
        c.program = program;
        c.mesh = mesh;
        // Culling is turned off whatever state was passed in, so the winding of a test quad does
        // not matter.
        state.cull = CullMode::Off;
        c.state = state;
        // A white _Color leaves the vertex colours unchanged; being a member, the array outlives
        // the draw.
        c.uniforms = m_white;
        return c;
    }
    // This also runs after a failed assertion, so meshes and programs made through the helpers are
    // released then too.
    void TearDown() override {
        for (MeshId m : m_meshes) device.DestroyMesh(m);
        for (ProgramId p : m_programs) device.DestroyProgram(p);
    }

    std::array<Uniform, 1> m_white{Uniform::Vec(PropertyId("_Color"), {1, 1, 1, 1})};
    std::vector<ProgramId> m_programs;
    std::vector<MeshId> m_meshes;
};

}  // namespace

TEST_F(GLDeviceTest, ClearsAndDrawsIntoItsFramebufferReadBackFromTheTop) {
    const ProgramId flat = Program("Unlit/Color");
    std::vector<DeviceVertex> v;
    std::vector<std::uint32_t> i;
    AddQuad(v, i, -1, -1, 0, 0, {255, 0, 0, 255});  // the bottom-left quarter
    const MeshId mesh = Mesh(v, i);

    device.BeginFrame(W, H);
    device.Clear(ClearAll, Color(0, 0, 1, 1));
    device.Draw(Call(flat, mesh));
    EXPECT_EQ(device.stats().drawCalls, 1);
    // One quad is six indices, hence two triangles.
    EXPECT_EQ(device.stats().triangles, 2);
    device.EndFrame();

    const auto image = device.ReadPixels();
    ASSERT_EQ(image.size(), static_cast<std::size_t>(W * H * 4));
    EXPECT_EQ(At(image, 5, 5), (Pixel{255, 0, 0, 255}));
    // Both this corner and the top-left one lie outside the quad and keep the blue clear colour; a
    // frame read upside down would show red at the top left.
    EXPECT_EQ(At(image, W - 5, H - 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(At(image, 5, H - 5), (Pixel{0, 0, 255, 255}));
    // The first row of the image is the top of the frame.
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[2], 255);
}

TEST_F(GLDeviceTest, TexturesSampleFromTheBottomRowUp) {
    const ProgramId textured = Program("Unlit/Texture");
    // Rows from the bottom: red, green / blue, white.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    TextureDesc desc;
    desc.width = desc.height = 2;
    // Point filtering keeps each quarter of the frame a single flat texel colour, so exact
    // comparison works.
    desc.filter = FilterMode::Point;
    const TextureId texture = device.CreateTexture(desc, pixels);
    std::vector<DeviceVertex> v;
    std::vector<std::uint32_t> i;
    AddQuad(v, i, -1, -1, 1, 1);
    const MeshId mesh = Mesh(v, i);
    const std::array<TextureSlot, 1> slots{TextureSlot{PropertyId("_MainTex"), texture}};

    device.BeginFrame(W, H);
    device.Clear(ClearAll, Color(0, 0, 0, 1));
    DrawCall call = Call(textured, mesh);
    call.textures = slots;
    device.Draw(call);
    device.EndFrame();
    const auto image = device.ReadPixels();
    EXPECT_EQ(At(image, 2, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(image, W - 2, 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(At(image, 2, H - 2), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(At(image, W - 2, H - 2), (Pixel{255, 255, 255, 255}));

    // A partial update replaces the top-right texel only.
    const std::uint8_t black[] = {0, 0, 0, 255};
    // The rectangle is x, y, width, height with y counted from the bottom, so (1, 1) is the white
    // texel at the top right.
    device.UpdateTexture(texture, {1, 1, 1, 1}, black);
    device.BeginFrame(W, H);
    // No clear is needed in this frame, as the quad covers all of it.
    device.Draw(call);
    device.EndFrame();
    EXPECT_EQ(At(device.ReadPixels(), W - 2, H - 2), (Pixel{0, 0, 0, 255}));
    // Starting at x = 1, a width of 2 would reach past the two-texel texture.
    EXPECT_THROW(device.UpdateTexture(texture, {1, 1, 2, 1}, black), ArgumentException);
    device.DestroyTexture(texture);
}

TEST_F(GLDeviceTest, StencilMasksAndClipRectanglesLimitWhatIsDrawn) {
    const ProgramId flat = Program("Unlit/Color");
    std::vector<DeviceVertex> maskV, fullV, clippedV;
    std::vector<std::uint32_t> maskI, fullI, clippedI;
    AddQuad(maskV, maskI, -0.5f, -0.5f, 0.5f, 0.5f);
    AddQuad(fullV, fullI, -1, -1, 1, 1, {255, 0, 0, 255});
    // Clip rectangles are in the vertices' own space: only x < 0 survives.
    AddQuad(clippedV, clippedI, -1, -1, 1, 1, {0, 255, 0, 255}, {-1, -1, 0, 1});
    const MeshId mask = Mesh(maskV, maskI), full = Mesh(fullV, fullI), clipped = Mesh(clippedV, clippedI);

    RenderState writeMask;
    // Nothing is written to the colour buffer; the mask leaves only the value 1 in the stencil
    // where it covers.
    writeMask.colorMask = 0;
    writeMask.stencil = {CompareFunction::Always, 1, 255, 255, StencilOp::Replace};
    RenderState insideMask;
    // Draws only where the stencil holds 1; the write mask of 0 leaves the stencil as it is.
    insideMask.stencil = {CompareFunction::Equal, 1, 255, 0};

    device.BeginFrame(W, H);
    // The stencil starts at 0, so the Equal test fails everywhere until the mask has been drawn.
    // The two draws must stay in this order.
    device.Clear(ClearAll, Color(0, 0, 0, 1), 1.0f, 0);
    device.Draw(Call(flat, mask, writeMask));
    device.Draw(Call(flat, full, insideMask));
    device.EndFrame();
    auto image = device.ReadPixels();
    EXPECT_EQ(At(image, W / 2, H / 2), (Pixel{255, 0, 0, 255}));
    // The mask covers x from 16 to 48 and y from 12 to 36, so this point is outside it.
    EXPECT_EQ(At(image, 2, 2), (Pixel{0, 0, 0, 255}));

    device.BeginFrame(W, H);
    device.Clear(ClearAll, Color(0, 0, 0, 1));
    device.Draw(Call(flat, clipped));
    device.EndFrame();
    image = device.ReadPixels();
    EXPECT_EQ(At(image, 2, H / 2), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(At(image, W - 2, H / 2), (Pixel{0, 0, 0, 255}));
}

TEST_F(GLDeviceTest, BlendingScissorAndViewportClears) {
    const ProgramId flat = Program("Unlit/Color");
    std::vector<DeviceVertex> v;
    std::vector<std::uint32_t> i;
    AddQuad(v, i, -1, -1, 1, 1, {255, 255, 255, 128});
    const MeshId mesh = Mesh(v, i);
    RenderState blended;
    blended.blend = BlendState::Alpha();

    device.BeginFrame(W, H);
    device.Clear(ClearAll, Color(0, 0, 0, 1));
    DrawCall call = Call(flat, mesh, blended);
    call.scissorEnabled = true;
    // Only the left 32 columns may be drawn to.
    call.scissor = {0, 0, W / 2, H};
    device.Draw(call);
    // A clear covers the viewport only.
    device.SetViewport({W - 4, H - 4, 4, 4});
    device.Clear(ClearColor, Color(0, 1, 0, 1));
    device.EndFrame();
    const auto image = device.ReadPixels();
    const Pixel half = At(image, 2, 2);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128; one step of rounding is allowed.
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_EQ(half.r, half.g);
    EXPECT_EQ(At(image, W / 2 + 2, 2), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(image, W - 1, H - 1), (Pixel{0, 255, 0, 255}));
    // Two pixels outside the 4 by 4 viewport on each axis, so the clear must not reach it.
    EXPECT_EQ(At(image, W - 6, H - 6), (Pixel{0, 0, 0, 255}));
}

TEST_F(GLDeviceTest, BrokenShadersAndMisuseAreReported) {
    try {
        // The vertex shader uses the undeclared name oops, so the build has to fail, and the error
        // must name the shader in quotes.
        device.CreateProgram({"Broken/Shader", "void main() { gl_Position = vec4(oops); }", "void main() {}"});
        FAIL() << "compiled";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("\"Broken/Shader\""), std::string::npos) << e.what();
    }
    const ProgramId flat = Program("Unlit/Color");
    std::vector<DeviceVertex> v;
    std::vector<std::uint32_t> i;
    AddQuad(v, i, -1, -1, 1, 1);
    const MeshId mesh = Mesh(v, i);
    EXPECT_THROW(device.Draw(Call(flat, mesh)), InvalidOperationException);  // outside a frame
    // The mesh has four vertices, so index 9 points at none.
    std::vector<std::uint32_t> bad{0, 1, 9};
    EXPECT_THROW(device.UpdateMesh(mesh, v, bad), ArgumentException);
    device.BeginFrame(W, H);
    DrawCall past = Call(flat, mesh);
    // The range would end at index 3 + 6 = 9, but the mesh has only 6.
    past.firstIndex = 3;
    past.indexCount = 6;
    EXPECT_THROW(device.Draw(past), ArgumentException);
    // The refused draw leaves the frame open; it is closed here so the shared device is not handed
    // on in the middle of a frame.
    device.EndFrame();
}

TEST_F(GLDeviceTest, EveryBuiltinShaderBuilds) {
    for (const BuiltinShader& s : BuiltinShaders()) {
        // Names the shader in any failure, since the loop runs the same checks for each one.
        SCOPED_TRACE(s.source.name);
        const ProgramId p = device.CreateProgram(s.source);
        EXPECT_NE(p, 0u);
        device.DestroyProgram(p);
    }
}

TEST(ImageIOTest, PngsDecodeToTheSamePixels) {
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    // The 24 bytes run from 0 to 253 without wrapping, so each differs and a swapped row, pixel or
    // channel would be seen. Alpha varies too, so colours must come through without being
    // multiplied by it.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 11);
    const auto png = EncodePng(3, 2, pixels);
    Texture2D texture;
    ASSERT_TRUE(texture.LoadImage(std::span<const std::uint8_t>(png)));
    EXPECT_EQ(texture.width(), 3);
    EXPECT_EQ(texture.height(), 2);
    EXPECT_EQ(texture.pixels(), pixels);
    // A 3 by 3 image needs 36 bytes and only 24 are given.
    EXPECT_THROW(EncodePng(3, 3, pixels), ArgumentException);
}

TEST(RecordingDeviceTest, KeepsEachDrawWithItsRangeStateAndBindings) {
    RecordingDevice device;
    const ProgramId program = device.CreateProgram(FindBuiltinShader("UI/Default")->source);
    const MeshId mesh = device.CreateMesh();
    std::vector<DeviceVertex> v;
    std::vector<std::uint32_t> i;
    AddQuad(v, i, 0, 0, 10, 10);
    AddQuad(v, i, 20, 0, 30, 10);
    device.UpdateMesh(mesh, v, i);
    TextureDesc desc;
    desc.width = desc.height = 4;
    const TextureId texture = device.CreateTexture(desc, nullptr);
    const std::array<TextureSlot, 1> slots{TextureSlot{PropertyId("_MainTex"), texture}};
    // The value 2 differs on purpose from the stencil reference of 1 set below: the uniform and
    // the render state are recorded separately.
    const std::array<Uniform, 1> uniforms{Uniform::Float(PropertyId("_Stencil"), 2)};

    device.BeginFrame(800, 600);
    device.Clear(ClearColor | ClearDepth, Color(0.5f, 0, 0, 1));
    DrawCall call;
    call.program = program;
    call.mesh = mesh;
    // Starts at the second quad; indexCount is left unset, and the draw then takes the rest of the
    // mesh.
    call.firstIndex = 6;
    call.state.stencil = {CompareFunction::Equal, 1, 255, 0};
    call.scissorEnabled = true;
    call.scissor = {1, 2, 3, 4};
    call.textures = slots;
    call.uniforms = uniforms;
    device.Draw(call);
    device.EndFrame();

    ASSERT_EQ(device.draws().size(), 1u);
    const RecordedDraw& d = device.draws()[0];
    EXPECT_EQ(d.program, "UI/Default");
    // The recorded indices keep their mesh numbering: the second quad's vertices are 4 to 7.
    EXPECT_EQ(d.indices, (std::vector<std::uint32_t>{4, 5, 6, 6, 7, 4}));
    EXPECT_EQ(d.state.stencil.reference, 1);
    EXPECT_EQ(d.scissor, (RectInt{1, 2, 3, 4}));
    // No viewport was set, so the draw gets the whole frame.
    EXPECT_EQ(d.viewport, (RectInt{0, 0, 800, 600}));
    EXPECT_EQ(d.FindTexture("_MainTex"), texture);
    ASSERT_NE(d.FindUniform("_Stencil"), nullptr);
    EXPECT_EQ(d.FindUniform("_Stencil")->value[0], 2.0f);
    ASSERT_EQ(device.clears().size(), 1u);
    EXPECT_EQ(device.clears()[0].flags, ClearColor | ClearDepth);
    EXPECT_EQ(device.stats().drawCalls, 1);

    // The next frame starts empty; misuse is refused.
    device.BeginFrame(800, 600);
    EXPECT_TRUE(device.draws().empty());
    EXPECT_THROW(device.BeginFrame(800, 600), InvalidOperationException);
    // From index 6, twelve more would end at 18, while the mesh has 12.
    call.indexCount = 12;
    EXPECT_THROW(device.Draw(call), ArgumentException);
    device.EndFrame();
    device.DestroyMesh(mesh);
    device.DestroyTexture(texture);
    device.DestroyProgram(program);
    // With all three resources destroyed, the counts must add up to zero.
    EXPECT_EQ(device.meshCount() + device.textureCount() + device.programCount(), 0u);
}
