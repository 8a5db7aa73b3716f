/*
 * Holds one list of timed lines for the whole process. Drawing calls append to it with an expiry
 * in game time, and Current drops the expired ones before returning the rest. Each access goes
 * through S(), which starts an empty list when the current runtime changes.
 */
#include "engine/render/DebugLines.h"

#include <algorithm>

#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {

struct State {
    std::uint64_t runtime = 0;
    std::vector<DebugLines::Line> lines;
    bool overlay = false;
};

State& S() {
    static State s;
    const Runtime* rt = Runtime::TryCurrent();
    const std::uint64_t id = rt ? rt->id() : 0;
    // Old expiries belong to another runtime's clock, so they go; the overlay switch is carried
    // over.
    if (s.runtime != id) {
        const bool overlay = s.overlay;
        s = State();
        s.runtime = id;
        s.overlay = overlay;
    }
    return s;
}

double Now() {
    const Runtime* rt = Runtime::TryCurrent();
    return rt ? rt->time().time : 0.0;
}

}  // namespace

void DebugLines::DrawLine(const Vector3& start, const Vector3& end, const Color& color, float duration, bool depthTest) {
    State& s = S();
    // Zero lasts to the end of the current frame: the render step of this frame still sees it.
    s.lines.push_back({start, end, color, Now() + std::max(0.0f, duration), depthTest});
}

void DebugLines::DrawRay(const Vector3& start, const Vector3& direction, const Color& color, float duration,
                         bool depthTest) {
    DrawLine(start, start + direction, color, duration, depthTest);
}

bool DebugLines::overlayEnabled() { return S().overlay; }
void DebugLines::set_overlayEnabled(bool on) { S().overlay = on; }

const std::vector<DebugLines::Line>& DebugLines::Current() {
    State& s = S();
    const double now = Now();
    // A zero-duration line added at time 2.0 stays while the time still reads 2.0.
    std::erase_if(s.lines, [&](const Line& l) { return l.until < now; });
    return s.lines;
}

}  // namespace Engine
