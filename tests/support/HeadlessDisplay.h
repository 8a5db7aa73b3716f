#pragma once
// One headless GL display for the whole test process: SDL's offscreen driver on Mesa's
// llvmpipe, which gives the same pixels on every run.
#include <cstdlib>

#include "engine/render/GraphicsDisplay.h"

namespace TestSupport {

inline Engine::Render::GraphicsDisplay& HeadlessDisplay() {
    // Never closed: GL drivers keep a little memory to the end of the process, which the leak
    // checker would report once the driver had been unloaded.
    static Engine::Render::GraphicsDisplay* display = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // Rasterise on the calling thread: no threads of Mesa's inside the sanitizers' view.
        setenv("LP_NUM_THREADS", "0", 0);
        Engine::Render::DisplayOptions options;
        options.width = 64;
        options.height = 48;
        options.headless = true;
        return new Engine::Render::GraphicsDisplay(options);
    }();
    return *display;
}

}  // namespace TestSupport
