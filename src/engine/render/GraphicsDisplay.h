#pragma once
// Where frames go: a window when a display exists, otherwise (or when asked for headless)
// SDL's offscreen driver with an EGL context. Either way the GL device draws into its own
// framebuffer; a window shows it on Present, and both can read it back.
#include <memory>
#include <string>
#include <vector>

#include "engine/input/Input.h"

#include "engine/render/GLDevice.h"

namespace Engine::Render {

struct DisplayOptions {
    int width = 1280;   // the frame's size in pixels
    int height = 720;
    bool headless = false;
    std::string title = "Corvane";
    bool vsync = false;
};

class GraphicsDisplay {
public:
    // Throws InvalidOperationException when no GL ES 3.0 (or GL 3.3 core) context can be made.
    explicit GraphicsDisplay(const DisplayOptions& options);
    ~GraphicsDisplay();
    GraphicsDisplay(const GraphicsDisplay&) = delete;
    GraphicsDisplay& operator=(const GraphicsDisplay&) = delete;

    GLDevice& device();
    bool headless() const;
    int width() const;
    int height() const;
    // The video driver and the GL renderer, e.g. "offscreen | llvmpipe (...) | OpenGL ES 3.2 Mesa".
    std::string description() const;

    // Shows the last frame in the window (nothing when headless).
    void Present();
    // Takes the window's pending events, turned into input events in screen pixels (the
    // frame's, from the bottom left, whatever the window's size); false once the window was
    // asked to close.
    bool PumpEvents(std::vector<InputEvent>* input = nullptr);
    // True when no display is reachable, so a window cannot be opened.
    static bool NoDisplay();

    // The SDL window, for the input layer; null when headless.
    void* nativeWindow() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine::Render
