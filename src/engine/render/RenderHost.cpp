/*
 * Ties a runtime's input and render steps to a display: window events go into the input queue,
 * frames are drawn and presented, and chosen ones are saved. The constructor registers both
 * delegates; the destructor removes them before Finish writes a pending screenshot. Runtime and
 * display are held by reference, so both must outlive the host.
 */
#include "engine/render/RenderHost.h"

#include <fmt/format.h>

#include "engine/input/Input.h"
#include "engine/log/Debug.h"
#include "engine/render/ImageIO.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"

namespace Engine::Render {

RenderHost::RenderHost(Runtime& runtime, GraphicsDisplay& display)
    : m_runtime(runtime), m_display(display), m_renderer(display.device()), m_hook([this] { OnRender(); }),
      m_events([this] { OnInput(); }) {
    m_runtime.onRender().Add(m_hook);
    m_runtime.onInput().Add(m_events);
}

void RenderHost::OnInput() {
    // What a person does in the window is input of the coming frame; closing the window ends
    // the run as the scripts' Quit would.
    std::vector<InputEvent> events;
    // Events are pumped even when input is refused, so closing the window still ends the run.
    const bool open = m_display.PumpEvents(m_acceptWindowInput ? &events : nullptr);
    for (InputEvent& e : events) {
        e.frame = 0;
        Input::Queue(e);
    }
    if (!open) Application::Quit();
}

RenderHost::~RenderHost() {
    m_runtime.onRender().Remove(m_hook);
    m_runtime.onInput().Remove(m_events);
    // An exception leaving a destructor would end the program, so a failed write is only logged.
    try {
        Finish();
    } catch (const std::exception& e) {
        Debug::LogError(e.what());
    }
}

void RenderHost::SetScreenshot(std::filesystem::path file, std::int64_t frame) {
    m_screenshot = std::move(file);
    m_screenshotFrame = frame;
    // Clearing the flag lets a new request be served after an earlier one was written.
    m_screenshotDone = false;
}

void RenderHost::SetCapture(std::filesystem::path folder, std::int64_t every) {
    m_captureFolder = std::move(folder);
    // The floor of 1 keeps the modulo in OnRender from dividing by zero.
    m_captureEvery = every > 0 ? every : 1;
    std::filesystem::create_directories(m_captureFolder);
}

void RenderHost::OnRender() {
    m_renderer.RenderFrame(Screen::width(), Screen::height());
    m_display.Present();
    ++m_framesDrawn;
    const std::int64_t frame = m_runtime.time().frameCount;
    // Only an exact match writes here; a frame already past or never reached is left to Finish.
    if (!m_screenshot.empty() && !m_screenshotDone && m_screenshotFrame > 0 && frame == m_screenshotFrame) {
        Write(m_screenshot);
        m_screenshotDone = true;
    }
    // With m_captureEvery = 5, frames 5 and 10 are written, the first as frame-000005.png.
    if (!m_captureFolder.empty() && frame % m_captureEvery == 0)
        Write(m_captureFolder / fmt::format("frame-{:06}.png", frame));
}

void RenderHost::Finish() {
    if (m_screenshot.empty() || m_screenshotDone) return;
    // Set before writing, so if Write throws, the destructor's own call does not try again.
    m_screenshotDone = true;
    if (m_framesDrawn == 0) {
        Debug::LogWarning("no frame was drawn; no screenshot written to " + m_screenshot.string());
        return;
    }
    if (m_screenshotFrame > 0)
        Debug::LogWarning(fmt::format("the run ended before frame {}; the screenshot shows the last frame",
                                      m_screenshotFrame));
    Write(m_screenshot);
}

void RenderHost::Write(const std::filesystem::path& file) {
    RenderDevice& device = m_display.device();
    const std::vector<std::uint8_t> pixels = device.ReadPixels();
    // A device without pixels writes no file and leaves the image count alone.
    if (pixels.empty()) return;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    WritePng(file, device.frameWidth(), device.frameHeight(), pixels);
    ++m_imagesWritten;
    Debug::Log(fmt::format("frame {} written to {}", m_runtime.time().frameCount, file.string()));
}

}  // namespace Engine::Render
