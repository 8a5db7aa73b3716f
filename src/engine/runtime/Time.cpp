/*
 * Serves the static clock calls from the current runtime's TimeState or its live clock. Each call
 * looks the runtime up afresh, so nothing is cached here and a call with no current runtime
 * throws. The clocks are kept as doubles and narrowed only on return.
 */
#include "engine/runtime/Time.h"

#include "engine/base/Exceptions.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {
TimeState& T() { return Runtime::Current().time(); }
} // namespace

float Time::time() { return static_cast<float>(T().time); }
// Inside a fixed step this is the step length, so code scaled by it is right in both kinds of
// update.
float Time::deltaTime() { return static_cast<float>(T().inFixedStep ? T().fixedDeltaTime : T().deltaTime); }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
float Time::unscaledDeltaTime() { return static_cast<float>(T().unscaledDeltaTime); }
float Time::realtimeSinceStartup() { return static_cast<float>(Runtime::Current().RealtimeNow()); }
double Time::realtimeSinceStartupAsDouble() { return Runtime::Current().RealtimeNow(); }
float Time::timeScale() { return static_cast<float>(T().timeScale); }
void Time::set_timeScale(float scale) {
    // Zero is accepted; only negative scales throw.
    if (scale < 0) throw ArgumentException("time scale must not be negative");
    T().timeScale = scale;
}
float Time::fixedDeltaTime() { return static_cast<float>(T().fixedDeltaTime); }
void Time::set_fixedDeltaTime(float step) {
    if (step <= 0) throw ArgumentException("fixed step must be positive");
    T().fixedDeltaTime = step;
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
float Time::maximumDeltaTime() { return static_cast<float>(T().maximumDeltaTime); }
void Time::set_maximumDeltaTime(float seconds) {
    if (seconds <= 0) throw ArgumentException("maximum delta must be positive");
    T().maximumDeltaTime = seconds;
}
// The subtraction is done in double before narrowing: time 12.5 with a load at 10 gives 2.5.
float Time::timeSinceLevelLoad() { return static_cast<float>(T().time - T().sceneLoadTime); }
int Time::frameCount() { return static_cast<int>(T().frameCount); }
bool Time::inFixedTimeStep() { return T().inFixedStep; }

} // namespace Engine
