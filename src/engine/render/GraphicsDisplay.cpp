#include "engine/render/GraphicsDisplay.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/base/Exceptions.h"

namespace Engine::Render {

struct GraphicsDisplay::Impl {
    DisplayOptions options;
    bool headless = false;
    bool es = true;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<GLDevice> device;

    ~Impl() {
        // The device's GL objects go while the context is still current.
        device.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
    }
};

bool GraphicsDisplay::NoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x || !*x) && (!wayland || !*wayland);
}

namespace {

bool TryContext(SDL_Window*& window, SDL_GLContext& context, const DisplayOptions& o, bool headless, bool es) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                              flags);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return false;
    }
    return true;
}

}  // namespace

GraphicsDisplay::GraphicsDisplay(const DisplayOptions& options) : m_impl(std::make_unique<Impl>()) {
    if (options.width <= 0 || options.height <= 0) throw ArgumentException("a display needs a positive size");
    Impl& d = *m_impl;
    d.options = options;
    d.headless = options.headless || NoDisplay();
    // Video starts once per process and stays: the GL driver it loads is not unloaded while
    // memory of it may still be in use, and the driver chosen first (offscreen or a window
    // system) serves every later display.
    static bool videoStarted = false;
    if (!videoStarted) {
        if (d.headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            const std::string error = SDL_GetError();
            m_impl.reset();
            throw InvalidOperationException("no video: " + error);
        }
        // One extra hold on the GL library: closing the last window does not unload it.
        SDL_GL_LoadLibrary(nullptr);
        videoStarted = true;
    }
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") d.headless = true;
    if (!TryContext(d.window, d.context, options, d.headless, true)) {
        d.es = false;
        if (!TryContext(d.window, d.context, options, d.headless, false)) {
            const std::string error = SDL_GetError();
            m_impl.reset();
            throw InvalidOperationException("no GL ES 3.0 or GL 3.3 context: " + error);
        }
    }
    SDL_GL_MakeCurrent(d.window, d.context);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    d.device = std::make_unique<GLDevice>(d.es);
}

GraphicsDisplay::~GraphicsDisplay() = default;

GLDevice& GraphicsDisplay::device() { return *m_impl->device; }
bool GraphicsDisplay::headless() const { return m_impl->headless; }
int GraphicsDisplay::width() const { return m_impl->options.width; }
int GraphicsDisplay::height() const { return m_impl->options.height; }
void* GraphicsDisplay::nativeWindow() const { return m_impl->headless ? nullptr : m_impl->window; }

std::string GraphicsDisplay::description() const {
    const char* driver = SDL_GetCurrentVideoDriver();
    return std::string(driver ? driver : "?") + " | " + m_impl->device->description();
}

void GraphicsDisplay::Present() {
    Impl& d = *m_impl;
    if (d.headless) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(d.window, &w, &h);
    d.device->BlitToDefault(w, h);
    SDL_GL_SwapWindow(d.window);
}

}  // namespace Engine::Render

namespace Engine::Render {

bool GraphicsDisplay::PumpEvents() {
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) open = false;
    return open;
}

}  // namespace Engine::Render
