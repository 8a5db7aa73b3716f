/*
 * Keeps a clip's curve lists, edits them by path, component and property, and turns played seconds
 * into clip time. Animator passes its state time through WrapTime, which rests on length(), and
 * gives the result to a ClipBindings that writes the values. The setters and ClearCurves raise
 * m_version, so a player can tell that members it found earlier may be out of date.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimTraits.h"
#include "engine/anim/ClipBindings.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void AnimationClip::Describe(R& r) {
    // The raw member is described, not length(), so a clip whose end comes from its keys shows 0
    // here.
    r.field("length", &AnimationClip::m_length);
    r.field("wrapMode", &AnimationClip::m_wrapMode);
    r.field("curves", &AnimationClip::m_curves);
    r.field("objectCurves", &AnimationClip::m_objectCurves);
    r.property("isLooping", &AnimationClip::isLooping);
}

CORVANE_DEFINE_TYPE(AnimationClip, "AnimationClip")

namespace {

template <class B>
bool Names(const B& b, const std::string& path, const std::string& component, const std::string& property) {
    return b.path == path && b.component == component && b.property == property;
}

} // namespace

// Without a positive m_length the keys are searched on each call. A number curve keeps its keys
// sorted, so its last one is enough; object keys are all compared.
float AnimationClip::length() const {
    if (m_length > 0.0f) return m_length;
    float end = 0.0f;
    for (const auto& b : m_curves)
        if (b.curve.length() > 0) end = std::max(end, b.curve.keys().back().time);
    for (const auto& b : m_objectCurves)
        for (const auto& k : b.keys) end = std::max(end, k.time);
    return end;
}

float AnimationClip::WrapTime(float time) const {
    const float l = length();
    // A clip of no length stays at 0; fmod by zero below would give NaN.
    if (!(l > 0.0f) || std::isnan(time)) return 0.0f;
    if (std::isinf(time)) return time > 0.0f ? l : 0.0f;
    switch (m_wrapMode) {
        case WrapMode::Loop: {
            // fmod keeps the sign of the time: with a length of 2, -0.5 stays -0.5 and the added
            // length makes it 1.5.
            float r = std::fmod(time, l);
            return r < 0.0f ? r + l : r;
        }
        case WrapMode::PingPong: {
            // One round trip is twice the length: with a length of 2, a time of 3 gives 2 - |3 -
            // 2| = 1, on the way back.
            float r = std::fmod(time, 2.0f * l);
            if (r < 0.0f) r += 2.0f * l;
            return l - std::fabs(r - l);
        }
        default:
            return std::clamp(time, 0.0f, l);
    }
}

void AnimationClip::SetCurve(const std::string& path, const std::string& component, const std::string& property,
                             const AnimationCurve& curve) {
    auto it = std::find_if(m_curves.begin(), m_curves.end(),
                           [&](const AnimationCurveBinding& b) { return Names(b, path, component, property); });
    if (curve.length() == 0) {
        if (it != m_curves.end()) m_curves.erase(it);
    } else if (it != m_curves.end()) {
        it->curve = curve;
    } else {
        m_curves.push_back({path, component, property, curve});
    }
    ++m_version;
}

void AnimationClip::SetObjectReferenceCurve(const std::string& path, const std::string& component,
                                            const std::string& property, std::vector<ObjectReferenceKeyframe> keys) {
    // Stable, so keys that share a time keep the order they were given in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ObjectReferenceKeyframe& a, const ObjectReferenceKeyframe& b) { return a.time < b.time; });
    auto it = std::find_if(m_objectCurves.begin(), m_objectCurves.end(),
                           [&](const ObjectReferenceCurveBinding& b) { return Names(b, path, component, property); });
    if (keys.empty()) {
        if (it != m_objectCurves.end()) m_objectCurves.erase(it);
    } else if (it != m_objectCurves.end()) {
        it->keys = std::move(keys);
    } else {
        m_objectCurves.push_back({path, component, property, std::move(keys)});
    }
    ++m_version;
}

void AnimationClip::ClearCurves() {
    m_curves.clear();
    m_objectCurves.clear();
    ++m_version;
}

// The bindings live for this call only, so the members are looked up anew each time; the time is
// not wrapped.
void AnimationClip::SampleAnimation(GameObject& root, float time) {
    ClipBindings bindings;
    bindings.Bind(SelfRef<AnimationClip>(), root);
    bindings.Apply(time);
}

} // namespace Engine
