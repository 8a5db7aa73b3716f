#pragma once
// The render device on OpenGL ES 3.0 (or desktop GL 3.3 core, the same subset): draws into
// its own framebuffer object, which the display then shows or reads back. Needs a current
// GL context on the calling thread for its whole life.
#include <memory>
#include <string>

#include "engine/render/RenderDevice.h"

namespace Engine::Render {

class GLDevice final : public RenderDevice {
public:
    // es: the context speaks GLSL ES 3.00 (else GLSL 3.30 core).
    explicit GLDevice(bool es);
    ~GLDevice() override;
    GLDevice(const GLDevice&) = delete;
    GLDevice& operator=(const GLDevice&) = delete;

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
    std::uint64_t keptFrame() const override;
    // Waits until GL has drawn everything sent so far (frame timing in benchmarks).
    void Finish();
    std::vector<std::uint8_t> ReadPixels() override;
    int frameWidth() const override;
    int frameHeight() const override;

    // Copies the framebuffer to the context's default framebuffer (a window), scaled to fit.
    void BlitToDefault(int windowWidth, int windowHeight);
    // "GL_RENDERER | GL_VERSION".
    std::string description() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine::Render
