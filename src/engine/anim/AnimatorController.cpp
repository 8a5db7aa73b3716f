/*
 * Reads and writes animator states as JSON and answers look-ups on a controller's state list: by
 * name, by name hash, the starting state and the clips in use. The look-ups scan m_states afresh
 * on each call. The state pointers they return point into that vector, so replacing the states
 * leaves earlier pointers dangling.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>

#include "engine/anim/AnimTraits.h"
#include "engine/anim/AnimatorStateInfo.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

// A state in documents: {"name", "clip", "speed", "nextState"}, the clip a reference ({"asset":
// ...}, or "bundle:NAME/ASSET" text in a bundle's documents) or a clip's fields in place (a clip
// of its own, named after the state). States are written with their clips in place.
template <>
struct ValueTraits<AnimatorState> {
    static constexpr bool supported = true;
    static std::string Name() { return "AnimatorState"; }
    static Variant ToVariant(const AnimatorState&) { detail::NoVariantForm(); }
    static AnimatorState FromVariant(const Variant&) { detail::NoVariantForm(); }
    static void ToJson(nlohmann::json& j, const AnimatorState& s) {
        j = nlohmann::json::object();
        j["name"] = s.name;
        // A clip that came from an asset is written as plain fields too, so reading the document
        // back gives the state a clip of its own.
        if (s.clip)
            WriteFields(*s.clip, j["clip"]);
        else
            j["clip"] = nullptr;
        j["speed"] = s.speed;
        j["nextState"] = s.nextState;
    }
    static AnimatorState FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (!j.is_object()) throw ArgumentException("a state must be a JSON object");
        AnimatorState s;
        s.name = detail::ReadOr(j, "name", std::string());
        s.speed = detail::ReadOr(j, "speed", 1.0f);
        s.nextState = detail::ReadOr(j, "nextState", std::string());
        if (auto it = j.find("clip"); it != j.end() && !it->is_null()) {
            // An object with neither "asset" nor "ref" holds the clip's fields, so {"length": 0.5}
            // fills a new clip, while {"asset": "idle"} or text is read as a reference. A missing
            // or null clip leaves s.clip null.
            if (it->is_object() && !it->contains("asset") && !it->contains("ref")) {
                s.clip = New<AnimationClip>();
                s.clip->set_name(s.name);
                ReadFields(*s.clip, *it, c);
            } else {
                s.clip = ValueTraits<Ref<AnimationClip>>::FromJson(*it, c);
            }
        }
        return s;
    }
};

template <class R>
void AnimatorController::Describe(R& r) {
    r.field("states", &AnimatorController::m_states);
    r.field("transitions", &AnimatorController::m_transitions);
    r.field("defaultState", &AnimatorController::m_defaultState);
    r.property("animationClips", &AnimatorController::animationClips);
}

CORVANE_DEFINE_TYPE(AnimatorController, "AnimatorController")

const AnimatorState* AnimatorController::FindState(std::string_view name) const {
    for (const AnimatorState& s : m_states)
        if (s.name == name) return &s;
    return nullptr;
}

// Hashes each name as it goes; if two names share a hash, the earlier state wins.
const AnimatorState* AnimatorController::FindState(int nameHash) const {
    for (const AnimatorState& s : m_states)
        if (StateNameHash(s.name) == nameHash) return &s;
    return nullptr;
}

const AnimatorState* AnimatorController::GetDefaultState() const {
    // An empty default means the first state, even when some later state has an empty name.
    if (const AnimatorState* s = FindState(std::string_view(m_defaultState)); s && !m_defaultState.empty()) return s;
    return m_states.empty() ? nullptr : &m_states.front();
}

std::vector<Ref<AnimationClip>> AnimatorController::animationClips() const {
    std::vector<Ref<AnimationClip>> out;
    // Compares references, not contents, and keeps the order of first use: clips A, B, A give A,
    // B.
    for (const AnimatorState& s : m_states)
        if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end()) out.push_back(s.clip);
    return out;
}

} // namespace Engine
