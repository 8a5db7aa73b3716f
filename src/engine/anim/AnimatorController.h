#pragma once
// The state machine an animator plays: named states, each playing a clip at a speed (and, when
// a clip that does not loop ends, handing over to its next state), and transitions taken when a
// trigger is set, from one state or from any. An animator starts in `defaultState`, or in the
// first state when that names none. A state's clip is a reference to a clip asset or a clip
// written in place (its fields); states without a clip last one second and drive nothing.
//   {"type": "AnimatorController", "fields": {"defaultState": "Idle",
//     "states": [{"name": "Idle", "clip": {"asset": "idle"}},
//                {"name": "Hit", "clip": {"length": 0.5, "curves": [...]}, "speed": 2, "nextState": "Idle"}],
//     "transitions": [{"from": "", "trigger": "Hit", "to": "Hit"}]}}
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/object/Object.h"

namespace Engine {

struct AnimatorState {
    std::string name;
    Ref<AnimationClip> clip;
    float speed = 1.0f;
    std::string nextState;  // empty: stay on the last pose
};

struct AnimatorTransition {
    using IsDescribedStruct = void;
    std::string from;  // a state's name; "" or "Any State" for every state
    std::string trigger;
    std::string to;

    bool fromAnyState() const { return from.empty() || from == "Any State"; }

    template <class R>
    static void Describe(R& r) {
        r.field("from", &AnimatorTransition::from);
        r.field("trigger", &AnimatorTransition::trigger);
        r.field("to", &AnimatorTransition::to);
    }
};

class AnimatorController final : public Object {
    CORVANE_OBJECT(AnimatorController, Object)
public:
    AnimatorController() = default;

    const std::vector<AnimatorState>& states() const { return m_states; }
    void set_states(std::vector<AnimatorState> states) { m_states = std::move(states); }
    const std::vector<AnimatorTransition>& transitions() const { return m_transitions; }
    void set_transitions(std::vector<AnimatorTransition> transitions) { m_transitions = std::move(transitions); }
    const std::string& defaultState() const { return m_defaultState; }
    void set_defaultState(std::string name) { m_defaultState = std::move(name); }

    // The first state of that name (or name hash, see Animator::StringToHash); null for none.
    const AnimatorState* FindState(std::string_view name) const;
    const AnimatorState* FindState(int nameHash) const;
    // Null when there are no states.
    const AnimatorState* GetDefaultState() const;
    // Every clip of the states, each once.
    std::vector<Ref<AnimationClip>> animationClips() const;

    template <class R>
    static void Describe(R& r);

private:
    std::vector<AnimatorState> m_states;
    std::vector<AnimatorTransition> m_transitions;
    std::string m_defaultState;
};

} // namespace Engine
