#pragma once
// One key of an AnimationCurve: a value at a time, with the slopes the curve leaves it with
// (outTangent) and arrives at it with (inTangent). An infinite tangent makes the segment a step:
// the curve holds the earlier key's value until the next key. Weights, used when weightedMode
// says so, are how far (as a fraction of the segment's duration) the tangent reaches towards the
// neighbouring key; unweighted sides behave as the weight 1/3.
#include <array>
#include <utility>

namespace Engine {

enum class WeightedMode { None = 0, In = 1, Out = 2, Both = 3 };

inline constexpr std::array<std::pair<const char*, WeightedMode>, 4> kWeightedModeNames{{
    {"None", WeightedMode::None},
    {"In", WeightedMode::In},
    {"Out", WeightedMode::Out},
    {"Both", WeightedMode::Both},
}};
constexpr const auto& EnumNames(WeightedMode) { return kWeightedModeNames; }

struct Keyframe {
    static constexpr float kDefaultWeight = 1.0f / 3.0f;

    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    float inWeight = kDefaultWeight;
    float outWeight = kDefaultWeight;
    WeightedMode weightedMode = WeightedMode::None;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_) : time(time_), value(value_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
    // Giving weights means using them: both sides are weighted.
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_, float inWeight_, float outWeight_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_), inWeight(inWeight_),
          outWeight(outWeight_), weightedMode(WeightedMode::Both) {}

    constexpr bool weightedIn() const { return (static_cast<int>(weightedMode) & 1) != 0; }
    constexpr bool weightedOut() const { return (static_cast<int>(weightedMode) & 2) != 0; }

    friend constexpr bool operator==(const Keyframe&, const Keyframe&) = default;
};

} // namespace Engine
