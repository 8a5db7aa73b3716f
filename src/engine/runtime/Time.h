#pragma once
// The clocks of the frame loop: scaled game time, real time, frame deltas and count, fixed steps.
#include <cstdint>
#include <limits>

namespace Engine {

struct TimeState {
    double time = 0;                 // scaled game time at the start of this frame
    double deltaTime = 0;            // scaled, capped by maximumDeltaTime
    double unscaledTime = 0;
    double unscaledDeltaTime = 0;
    double realtimeSinceStartup = 0; // real time, read at frame start
    double timeScale = 1;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    double maximumDeltaTime = 1.0 / 3.0;
    double sceneLoadTime = 0;        // game time when the last scene finished loading
    std::int64_t frameCount = 0;
    std::int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

// Static access to the current runtime's clocks.
class Time {
public:
    static float time();
    static float deltaTime();
    static float unscaledTime();
    static float unscaledDeltaTime();
    // Read from the clock at the moment of the call.
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static float timeScale();
    static void set_timeScale(float scale);  // negative scales throw ArgumentException
    static float fixedDeltaTime();
    static void set_fixedDeltaTime(float step);
    static float fixedTime();
    static float maximumDeltaTime();
    static void set_maximumDeltaTime(float seconds);
    static float timeSinceLevelLoad();
    static int frameCount();
    static bool inFixedTimeStep();
};

} // namespace Engine
