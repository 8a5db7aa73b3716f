/*
 * Moves a value toward a target by one damped spring step.
 */
#include "engine/math/MathUtil.h"

namespace Engine {

float Mathf::SmoothDamp(float current, float target, float& currentVelocity,
                        float smoothTime, float maxSpeed, float deltaTime) {
    // Written as a negation so that a NaN deltaTime returns here too.
    if (!(deltaTime > 0.0f)) return current;

    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    // Cheap approximation of exp(-omega * deltaTime).
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    // Limits the pull: maxSpeed 10 and smoothTime 0.5 act on at most 5 units of distance.
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;

    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;

    // Never overshoot the real target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        // Going from 0 to 10, both tests are true once output passes 10.
        output = originalTarget;
        currentVelocity = 0.0f;
    }
    return output;
}

}  // namespace Engine
