// Float helpers shared by the host's math types and by gameplay code:
// clamping, interpolation, angle wrapping and damping.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

struct Mathf {
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI / 180.0f;
    static constexpr float Rad2Deg = 180.0f / PI;
    // Smallest positive float (a denormal). Not a tolerance: use Approximately
    // for comparisons.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

    static constexpr float Clamp(float value, float min, float max) {
        return value < min ? min : (value > max ? max : value);
    }
    static constexpr int Clamp(int value, int min, int max) {
        return value < min ? min : (value > max ? max : value);
    }
    static constexpr float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

    // t is clamped to [0, 1].
    static constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

    // Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
    static constexpr float InverseLerp(float a, float b, float value) {
        return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
    }

    // Relative comparison, tolerant of the rounding of a few float operations.
    static bool Approximately(float a, float b) {
        const float scale = std::max(std::fabs(a), std::fabs(b));
        return std::fabs(b - a) < std::max(1e-6f * scale, Epsilon * 8.0f);
    }

    // Moves current toward target by at most maxDelta, never overshooting.
    // A negative maxDelta moves away from target.
    static float MoveTowards(float current, float target, float maxDelta) {
        if (std::fabs(target - current) <= maxDelta) return target;
        return current + Sign(target - current) * maxDelta;
    }

    // Critically damped spring toward target; smoothTime is roughly the time to
    // arrive. currentVelocity carries state between calls. deltaTime <= 0
    // leaves everything unchanged.
    static float SmoothDamp(float current, float target, float& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime);

    // Wraps t into [0, length).
    static float Repeat(float t, float length) {
        float r = t - std::floor(t / length) * length;
        if (r < 0.0f) r += length;  // t / length rounded up to a whole number
        return r < length ? r : 0.0f;
    }

    // Bounces t back and forth between 0 and length.
    static float PingPong(float t, float length) {
        t = Repeat(t, length * 2.0f);
        return length - std::fabs(t - length);
    }

    // Shortest signed difference between two angles in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target) {
        float delta = Repeat(target - current, 360.0f);
        if (delta > 180.0f) delta -= 360.0f;
        return delta;
    }

    // 1 for zero and positive values, -1 for negative ones.
    static constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
};

}  // namespace Engine
