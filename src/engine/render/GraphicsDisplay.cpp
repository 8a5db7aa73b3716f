/*
 * Opens an SDL window, visible or hidden, with a GL context and the GLDevice that draws through
 * it. Construction settles whether the display is headless, tries GL ES and then desktop GL, and
 * creates the device once a context is current. Per frame, Present copies the device's picture to
 * the window, and PumpEvents turns SDL events into input in frame coordinates. Both use the same
 * letterboxing, so a change to one has to be matched in the other.
 */
#include "engine/render/GraphicsDisplay.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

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

// A variable that is set but empty counts as missing. Either display system is enough to make this
// false.
bool GraphicsDisplay::NoDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (!x || !*x) && (!wayland || !*wayland);
}

namespace {

// Makes a window and context for one profile. The attributes must be set before the window is
// created, as SDL uses them to choose its pixel format. When context creation fails the window is
// destroyed and nulled, so the caller can try the other profile with the same variables.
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
        // SDL reads the driver hint when video starts, so it has to be set before
        // SDL_InitSubSystem.
        if (d.headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // The message is copied before the reset, since cleanup calls into SDL and could
            // replace it. videoStarted is still false, so a later display tries again.
            const std::string error = SDL_GetError();
            m_impl.reset();
            throw InvalidOperationException("no video: " + error);
        }
        // One extra hold on the GL library: closing the last window does not unload it.
        SDL_GL_LoadLibrary(nullptr);
        videoStarted = true;
    }
    // The driver may come from an earlier display. If that one started offscreen, a display asking
    // for a window now becomes headless too.
    if (std::string(SDL_GetCurrentVideoDriver()) == "offscreen") d.headless = true;
    if (!TryContext(d.window, d.context, options, d.headless, true)) {
        d.es = false;
        if (!TryContext(d.window, d.context, options, d.headless, false)) {
            const std::string error = SDL_GetError();
            m_impl.reset();
            throw InvalidOperationException("no GL ES 3.0 or GL 3.3 context: " + error);
        }
    }
    // The swap interval and the GL calls in the GLDevice constructor apply to the current context,
    // so this comes before both.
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
    // Asks for the size in pixels, which on a high-DPI screen can exceed the window size in points
    // that PumpEvents works with.
    SDL_GL_GetDrawableSize(d.window, &w, &h);
    d.device->BlitToDefault(w, h);
    SDL_GL_SwapWindow(d.window);
}

}  // namespace Engine::Render

namespace Engine::Render {

namespace {

// Letters and digits are cast directly, which relies on KeyCode giving them the same values as
// SDL. Function keys go by distance from F1, so F3 is KeyCode::F1 + 2 and the enumerators must be
// consecutive. Keys outside the table yield nullopt and produce no event.
std::optional<KeyCode> FromSdl(SDL_Keycode k) {
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return static_cast<KeyCode>(k);
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_BACKQUOTE: return KeyCode::BackQuote;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        default: return std::nullopt;
    }
}

}  // namespace

// Drains the whole SDL queue and returns false if it held a quit request; events behind that
// request are still delivered. With a null input the queue is emptied all the same and the events
// are dropped.
bool GraphicsDisplay::PumpEvents(std::vector<InputEvent>* input) {
    Impl& d = *m_impl;
    bool open = true;
    // A headless display keeps the frame size here, which makes the scale 1 and the offsets 0.
    int ww = d.options.width, wh = d.options.height;
    if (d.window && !d.headless) SDL_GetWindowSize(d.window, &ww, &wh);
    // The frame is letterboxed into the window: map window points back into it.
    const double fw = d.options.width, fh = d.options.height;
    const double scale = std::min(ww / fw, wh / fh);
    const double ox = (ww - fw * scale) / 2, oy = (wh - fh * scale) / 2;
    // Removes the bars and scale, and flips y so that 0 is at the bottom. An 800 by 600 frame in
    // an 800 by 800 window has oy = 100: window y 100 becomes 600 and y 700 becomes 0. Points on
    // the bars are not clamped, so y 0 gives 700.
    auto toScreen = [&](double x, double y) {
        return Vector2(static_cast<float>((x - ox) / scale), static_cast<float>(fh - (y - oy) / scale));
    };
    auto push = [&](InputEvent e) {
        if (input) input->push_back(std::move(e));
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent ie;
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a finger's copy
                ie.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
                // Left is 0 and right is 1; the middle button and any extra ones share 2.
                ie.id = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                ie.position = toScreen(e.button.x, e.button.y);
                push(ie);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                ie.kind = InputEvent::Kind::MouseMove;
                ie.position = toScreen(e.motion.x, e.motion.y);
                push(ie);
                break;
            case SDL_MOUSEWHEEL:
                ie.kind = InputEvent::Kind::Scroll;
                ie.scroll = {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)};
                push(ie);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                ie.kind = e.type == SDL_FINGERDOWN   ? InputEvent::Kind::TouchDown
                          : e.type == SDL_FINGERUP   ? InputEvent::Kind::TouchUp
                                                     : InputEvent::Kind::TouchMove;
                // SDL's finger id is 64 bits wide. Keeping the low 31 bits fits it into a
                // non-negative int, and the same finger keeps the same id from down to up.
                ie.id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
                // Finger positions arrive as fractions of the window, so they are scaled to window
                // points before the mapping.
                ie.position = toScreen(e.tfinger.x * ww, e.tfinger.y * wh);
                push(ie);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Repeats are dropped, so holding a key yields a single KeyDown.
                if (e.key.repeat) break;
                if (auto key = FromSdl(e.key.keysym.sym)) {
                    ie.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
                    ie.key = *key;
                    push(ie);
                }
                break;
            case SDL_TEXTINPUT:
                ie.kind = InputEvent::Kind::Text;
                ie.text = e.text.text;
                push(ie);
                break;
            default: break;
        }
    }
    return open;
}

}  // namespace Engine::Render
