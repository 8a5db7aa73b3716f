#pragma once
// What the renderer asks of the graphics API: textures, programs and meshes by id, and
// frames of clears and draws into the device's own framebuffer, which can be read back.
// The GL device draws; the recording device keeps the calls for tests.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/RenderTypes.h"

namespace Engine::Render {

using TextureId = std::uint32_t;
using ProgramId = std::uint32_t;
using MeshId = std::uint32_t;

// Shader properties are named once and then passed by number. Numbers are stable for the
// process and never 0.
std::uint32_t PropertyId(std::string_view name);
const std::string& PropertyName(std::uint32_t id);

struct Uniform {
    enum class Kind : std::uint8_t { Float, Int, Vector, Matrix };
    std::uint32_t property = 0;
    Kind kind = Kind::Float;
    // Float and Int use value[0]; Vector value[0..3]; Matrix all 16 (column-major).
    float value[16] = {};

    static Uniform Float(std::uint32_t property, float v);
    static Uniform Int(std::uint32_t property, int v);
    static Uniform Vec(std::uint32_t property, const Vector4& v);
    static Uniform Mat(std::uint32_t property, const Matrix4x4& m);
};

struct TextureSlot {
    std::uint32_t property = 0;  // the sampler's name
    TextureId texture = 0;
};

// A program's sources without the version line (the device prepends the one its context
// speaks, with default float precision). Attributes: a_Position, a_Color, a_TexCoord0,
// a_TexCoord1, a_Normal, a_ClipRect. Every program gets u_ObjectToWorld and u_ViewProjection.
struct ProgramSource {
    std::string name;
    std::string vertex;
    std::string fragment;
};

enum class Primitive : std::uint8_t { Triangles = 0, Lines = 1 };

struct DrawCall {
    Primitive primitive = Primitive::Triangles;  // Lines: the indices are pairs
    ProgramId program = 0;
    MeshId mesh = 0;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;  // 0: to the end of the mesh
    Matrix4x4 objectToWorld = Matrix4x4::identity();
    Matrix4x4 viewProjection = Matrix4x4::identity();
    RenderState state;
    bool scissorEnabled = false;
    RectInt scissor;  // framebuffer pixels, origin at the bottom left
    std::span<const Uniform> uniforms;
    std::span<const TextureSlot> textures;
    // Every vertex drawn clips nothing (DeviceVertex::noClip()): the device may skip the
    // per-fragment clip test.
    bool unclipped = false;
};

struct DeviceStats {
    std::int64_t drawCalls = 0;
    std::int64_t triangles = 0;
    std::int64_t vertices = 0;
    std::int64_t meshUploads = 0;
    std::int64_t textureUploads = 0;
    std::int64_t clears = 0;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // Pixels are RGBA8, rows from the bottom (v = 0 first); null leaves them undefined.
    virtual TextureId CreateTexture(const TextureDesc& desc, const std::uint8_t* rgba) = 0;
    virtual void UpdateTexture(TextureId texture, const RectInt& region, const std::uint8_t* rgba) = 0;
    virtual void DestroyTexture(TextureId texture) = 0;

    // Throws Engine::InvalidOperationException with the compiler's log when it does not build.
    virtual ProgramId CreateProgram(const ProgramSource& source) = 0;
    virtual void DestroyProgram(ProgramId program) = 0;

    virtual MeshId CreateMesh() = 0;
    // Replaces the mesh's vertices and triangle indices.
    virtual void UpdateMesh(MeshId mesh, std::span<const DeviceVertex> vertices,
                            std::span<const std::uint32_t> indices) = 0;
    virtual void DestroyMesh(MeshId mesh) = 0;

    // A frame draws into the device's framebuffer of this size (resized as needed); the
    // viewport starts as the whole framebuffer.
    virtual void BeginFrame(int width, int height) = 0;
    virtual void SetViewport(const RectInt& viewport) = 0;
    virtual void Clear(std::uint8_t flags, const Color& color, float depth = 1.0f, std::uint8_t stencil = 0) = 0;
    virtual void Draw(const DrawCall& call) = 0;
    virtual void EndFrame() = 0;

    // The framebuffer as RGBA8, rows from the top; empty before the first frame.
    virtual std::vector<std::uint8_t> ReadPixels() = 0;
    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;
    // A device whose framebuffer keeps its pixels between frames numbers the frames it began
    // (1, 2, ...): a frame that draws exactly what the previous one drew may leave them as they
    // are. 0: the device does not keep them.
    virtual std::uint64_t keptFrame() const { return 0; }

    // Counters of the current (or last) frame; BeginFrame resets them.
    const DeviceStats& stats() const { return m_stats; }

protected:
    DeviceStats m_stats;
};

}  // namespace Engine::Render
