#pragma once
// A render device that draws nothing and keeps what it was asked: every draw with the mesh
// data it used, its state, uniforms, textures and scissor, plus clears and uploads. Tests
// check what would be drawn without a GL context.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace Engine::Render {

struct RecordedDraw {
    Primitive primitive = Primitive::Triangles;
    std::string program;  // the program's name
    std::vector<DeviceVertex> vertices;   // the vertices the indices below refer to
    std::vector<std::uint32_t> indices;   // the drawn range only
    Matrix4x4 objectToWorld;
    Matrix4x4 viewProjection;
    RenderState state;
    std::optional<RectInt> scissor;
    bool unclipped = false;  // the draw said its vertices clip nothing
    RectInt viewport;
    std::vector<Uniform> uniforms;
    std::vector<TextureSlot> textures;

    const Uniform* FindUniform(std::string_view name) const;
    TextureId FindTexture(std::string_view name) const;  // 0 when not bound
};

struct RecordedClear {
    std::uint8_t flags = 0;
    Color color;
    float depth = 1.0f;
    std::uint8_t stencil = 0;
    RectInt viewport;
};

class RecordingDevice final : public RenderDevice {
public:
    TextureId CreateTexture(const TextureDesc& desc, const std::uint8_t* rgba) override;
    void UpdateTexture(TextureId texture, const RectInt& region, const std::uint8_t* rgba) override;
    void DestroyTexture(TextureId texture) override;
    ProgramId CreateProgram(const ProgramSource& source) override;
    void DestroyProgram(ProgramId program) override;
    MeshId CreateMesh() override;
    void UpdateMesh(MeshId mesh, std::span<const DeviceVertex> vertices,
                    std::span<const std::uint32_t> indices) override;
    void DestroyMesh(MeshId mesh) override;
    void BeginFrame(int width, int height) override;
    void SetViewport(const RectInt& viewport) override;
    void Clear(std::uint8_t flags, const Color& color, float depth = 1.0f, std::uint8_t stencil = 0) override;
    void Draw(const DrawCall& call) override;
    void EndFrame() override;
    std::vector<std::uint8_t> ReadPixels() override;
    int frameWidth() const override { return m_width; }
    int frameHeight() const override { return m_height; }

    // The current (or last finished) frame's calls; BeginFrame starts them anew.
    const std::vector<RecordedDraw>& draws() const { return m_draws; }
    const std::vector<RecordedClear>& clears() const { return m_clears; }
    std::int64_t framesBegun() const { return m_frames; }
    bool inFrame() const { return m_inFrame; }

    // Live objects, for leak checks.
    std::size_t textureCount() const { return m_textures.size(); }
    std::size_t programCount() const { return m_programs.size(); }
    std::size_t meshCount() const { return m_meshes.size(); }
    const TextureDesc* FindTextureDesc(TextureId texture) const;

private:
    struct Mesh {
        std::vector<DeviceVertex> vertices;
        std::vector<std::uint32_t> indices;
    };
    void RequireFrame(const char* what) const;

    std::map<TextureId, TextureDesc> m_textures;
    std::map<ProgramId, std::string> m_programs;
    std::map<MeshId, Mesh> m_meshes;
    std::uint32_t m_nextId = 1;
    std::vector<RecordedDraw> m_draws;
    std::vector<RecordedClear> m_clears;
    RectInt m_viewport;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_frames = 0;
    bool m_inFrame = false;
};

}  // namespace Engine::Render
