#pragma once
// An animation asset: curves over the clip's time that drive members of components on the
// objects below an animator. A curve names its object by slash path from the animator's object
// ("" for that object), its component by type name and its member by name; "color.a" is one
// channel of a colour (any member whose document form has that field: vectors, rects, ...).
// Number curves drive numbers, integers (rounded), booleans (true above one half) and channels;
// object curves hold an object reference from each key's time until the next (sprite frames).
//   {"type": "AnimationClip", "fields": {"length": 0.4, "wrapMode": "Loop",
//     "curves": [{"path": "Child/Image", "component": "SpriteRenderer", "property": "color.a",
//                 "curve": {"keys": [...]}}],
//     "objectCurves": [{"path": "", "component": "SpriteRenderer", "property": "sprite",
//                       "keys": [{"time": 0, "value": {"asset": "walk_0"}}, ...]}]}}
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/WrapMode.h"
#include "engine/object/Object.h"

namespace Engine {

class GameObject;

struct AnimationCurveBinding {
    using IsDescribedStruct = void;
    std::string path;
    std::string component;
    std::string property;
    AnimationCurve curve;

    template <class R>
    static void Describe(R& r) {
        r.field("path", &AnimationCurveBinding::path);
        r.field("component", &AnimationCurveBinding::component);
        r.field("property", &AnimationCurveBinding::property);
        r.field("curve", &AnimationCurveBinding::curve);
    }
};

struct ObjectReferenceKeyframe {
    using IsDescribedStruct = void;
    float time = 0.0f;
    Ref<Object> value;

    template <class R>
    static void Describe(R& r) {
        r.field("time", &ObjectReferenceKeyframe::time);
        r.field("value", &ObjectReferenceKeyframe::value);
    }
};

struct ObjectReferenceCurveBinding {
    using IsDescribedStruct = void;
    std::string path;
    std::string component;
    std::string property;
    std::vector<ObjectReferenceKeyframe> keys;

    template <class R>
    static void Describe(R& r) {
        r.field("path", &ObjectReferenceCurveBinding::path);
        r.field("component", &ObjectReferenceCurveBinding::component);
        r.field("property", &ObjectReferenceCurveBinding::property);
        r.field("keys", &ObjectReferenceCurveBinding::keys);
    }
};

class AnimationClip final : public Object {
    CORVANE_OBJECT(AnimationClip, Object)
public:
    AnimationClip() = default;

    // Seconds: the length set, or (when none is) the time of the last key of any curve.
    float length() const;
    void set_length(float seconds) { m_length = seconds; }
    // How playing on past the length goes on: Loop and PingPong repeat, every other mode holds
    // the last pose.
    WrapMode wrapMode() const { return m_wrapMode; }
    void set_wrapMode(WrapMode mode) { m_wrapMode = mode; }
    bool isLooping() const { return m_wrapMode == WrapMode::Loop || m_wrapMode == WrapMode::PingPong; }
    // The clip time shown after playing for `time` seconds.
    float WrapTime(float time) const;

    const std::vector<AnimationCurveBinding>& curves() const { return m_curves; }
    const std::vector<ObjectReferenceCurveBinding>& objectCurves() const { return m_objectCurves; }
    // Sets the curve of one member, replacing the one it had; a curve without keys removes it.
    void SetCurve(const std::string& path, const std::string& component, const std::string& property,
                  const AnimationCurve& curve);
    // Sets the object keys of one member (sorted by time); no keys removes them.
    void SetObjectReferenceCurve(const std::string& path, const std::string& component, const std::string& property,
                                 std::vector<ObjectReferenceKeyframe> keys);
    void ClearCurves();
    // Counts changes made through the setters above, so players know to find their members again.
    std::uint64_t version() const { return m_version; }

    // Writes the clip's values at `time` (clip seconds, as given) into the objects below `root`.
    void SampleAnimation(GameObject& root, float time);

    template <class R>
    static void Describe(R& r);

private:
    float m_length = 0.0f;
    WrapMode m_wrapMode = WrapMode::Once;
    std::vector<AnimationCurveBinding> m_curves;
    std::vector<ObjectReferenceCurveBinding> m_objectCurves;
    std::uint64_t m_version = 0;
};

} // namespace Engine
