#pragma once
// The render step: every enabled camera by depth clears its part of the screen and draws the
// renderers on the layers it sees, opaque ones front to back, then transparent ones by sorting
// layer, order and distance back to front; neighbouring sprite quads of one material and
// texture share one draw. Textures, meshes and programs are uploaded when first drawn and
// again only after they changed; a batch whose vertices did not change is not sent again, and
// a frame identical to the last one is not drawn again on a device that keeps its pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace Engine {
class Camera;
}

namespace Engine::Render {

struct RenderStats {
    std::int64_t cameras = 0;
    std::int64_t items = 0;        // things collected from renderers
    std::int64_t drawCalls = 0;
    std::int64_t batches = 0;      // draws that carry more than one sprite
    std::int64_t batchUploads = 0; // batches whose vertices had to be sent
    std::int64_t meshUploads = 0;
    std::int64_t textureUploads = 0;
    // The frame drew exactly what the last one did, so the device's kept pixels were left as
    // they were (no clear, no draw sent).
    bool frameReused = false;
};

class SceneRenderer {
public:
    explicit SceneRenderer(RenderDevice& device);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // One frame of all cameras into the device's framebuffer of this size.
    void RenderFrame(int width, int height);
    // The last frame's counters.
    const RenderStats& stats() const { return m_stats; }
    RenderDevice& device() { return m_device; }

private:
    struct Impl;
    void RenderCamera(const Camera& camera, int width, int height);
    void DrawDebugLines(const Matrix4x4& viewProjection);
    void SetViewport(const RectInt& viewport);
    void Clear(std::uint8_t flags, const Color& color);
    void Draw(const DrawCall& call);
    bool SameAsLastFrame() const;
    void Replay();

    RenderDevice& m_device;
    std::unique_ptr<Impl> m_impl;
    RenderStats m_stats;
};

}  // namespace Engine::Render
