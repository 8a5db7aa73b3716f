#pragma once
// Lines drawn for debugging (Debug.DrawLine, Debug.DrawRay): kept for their duration of game
// time (one frame when 0) and drawn over the scene by every camera while the overlay is on
// (`corvane run --debug-overlay`). Main thread only.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace Engine {

class DebugLines {
public:
    struct Line {
        Vector3 start, end;
        Color color;
        double until = 0;     // game time it goes at
        bool depthTest = true;
    };

    static void DrawLine(const Vector3& start, const Vector3& end, const Color& color = Color(1, 1, 1, 1),
                         float duration = 0.0f, bool depthTest = true);
    static void DrawRay(const Vector3& start, const Vector3& direction, const Color& color = Color(1, 1, 1, 1),
                        float duration = 0.0f, bool depthTest = true);

    static bool overlayEnabled();
    static void set_overlayEnabled(bool on);
    // The lines to draw this frame; those whose time is up are dropped first.
    static const std::vector<Line>& Current();
};

}  // namespace Engine
