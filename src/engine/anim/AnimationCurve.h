#pragma once
// A number as a function of time, given by keys: cubic Hermite segments between keys (Bezier
// segments where a key's weights are in use), the wrap modes before the first and after the
// last key. Evaluate answers a finite number for every finite time: 0 for a curve without keys,
// the key's value for a curve with one.
#include <vector>

#include "engine/anim/Keyframe.h"
#include "engine/anim/WrapMode.h"

namespace Engine {

class AnimationCurve {
public:
    AnimationCurve() = default;
    // The keys sorted by time; a key at a time another one already has is left out.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line through the two points (one key when the times are equal).
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // From one value to the other with flat ends (zero tangents), an S shape.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // The same value from one time to the other.
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
    // The straight line from (0, 0) to (1, 1): the curve a normalised time maps through when
    // content sets no other (tweens and text effects start with it).
    static AnimationCurve Linear01() { return Linear(0.0f, 0.0f, 1.0f, 1.0f); }

    float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return m_keys; }
    void set_keys(std::vector<Keyframe> keys);
    // The number of keys.
    int length() const { return static_cast<int>(m_keys.size()); }
    // Throws IndexOutOfRangeException outside 0..length-1.
    const Keyframe& operator[](int index) const;

    // Adds the key in time order and answers its index, or -1 when a key already has that time
    // (or the time or value is not a finite number).
    int AddKey(const Keyframe& key);
    // A key with smooth tangents: the slope through its neighbours, flat at either end.
    int AddKey(float time, float value);
    // Replaces the key at `index` and answers the index it ends up at. When another key already
    // has the new time, the key keeps the old one (as dragging a key onto another does).
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    // Gives the key one tangent on both sides, so the curve passes it without a kink: the mean
    // of its in and out tangents, weighted by `weight` (0: both alike, 1: the out tangent, -1: the
    // in tangent; clamped to that range). A stepped (infinite) side counts as flat.
    void SmoothTangents(int index, float weight);

    WrapMode preWrapMode() const { return m_preWrapMode; }
    void set_preWrapMode(WrapMode mode) { m_preWrapMode = mode; }
    WrapMode postWrapMode() const { return m_postWrapMode; }
    void set_postWrapMode(WrapMode mode) { m_postWrapMode = mode; }

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    void CheckIndex(int index) const;
    int IndexOfTime(float time) const;

    std::vector<Keyframe> m_keys;
    WrapMode m_preWrapMode = WrapMode::Clamp;
    WrapMode m_postWrapMode = WrapMode::Clamp;
};

} // namespace Engine
