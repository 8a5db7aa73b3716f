#pragma once
// Puts a runtime's frames on a display: the render step of every frame draws the scene into
// the display's framebuffer and shows it, and chosen frames are written out as PNG files
// (a screenshot at one frame, or every n-th frame into a folder).
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/base/Delegate.h"
#include "engine/render/GraphicsDisplay.h"
#include "engine/render/SceneRenderer.h"

namespace Engine {
class Runtime;
}

namespace Engine::Render {

class RenderHost {
public:
    RenderHost(Runtime& runtime, GraphicsDisplay& display);
    ~RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    // frame 0: the last frame drawn, written when the host is closed.
    void SetScreenshot(std::filesystem::path file, std::int64_t frame);
    void SetCapture(std::filesystem::path folder, std::int64_t every);
    // Writes a pending end-of-run screenshot; also done by the destructor.
    void Finish();

    // Off: the window's own input is dropped (a replayed run is not disturbed by the mouse).
    void set_acceptWindowInput(bool accept) { m_acceptWindowInput = accept; }

    SceneRenderer& renderer() { return m_renderer; }
    std::int64_t framesDrawn() const { return m_framesDrawn; }
    // The files written so far.
    std::int64_t imagesWritten() const { return m_imagesWritten; }

private:
    void OnRender();
    void OnInput();
    void Write(const std::filesystem::path& file);

    Runtime& m_runtime;
    GraphicsDisplay& m_display;
    SceneRenderer m_renderer;
    Delegate<void()> m_hook;
    Delegate<void()> m_events;
    std::filesystem::path m_screenshot;
    std::int64_t m_screenshotFrame = 0;
    bool m_screenshotDone = false;
    std::filesystem::path m_captureFolder;
    std::int64_t m_captureEvery = 0;
    bool m_acceptWindowInput = true;
    std::int64_t m_framesDrawn = 0;
    std::int64_t m_imagesWritten = 0;
};

}  // namespace Engine::Render
