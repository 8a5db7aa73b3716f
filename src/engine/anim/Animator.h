#pragma once
// A state animator: a component that plays one state at a time and animation events that call a
// method by name on its object when a state's time passes them. States come from its controller
// (clips of curves over members of the objects below it, speeds, next states, transitions on
// triggers) or, without clips, from its own list of names. It advances in the frame's update
// step on the game clock, or on the unscaled clock when updateMode says so. One layer: the
// layer arguments take 0 or -1.
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/AnimatorStateInfo.h"
#include "engine/anim/ClipBindings.h"
#include "engine/object/Behaviour.h"

namespace Engine {

// Calls `functionName` on the animator's object (through SendMessage) once per play of
// `state`, when the state has played for `time` (normalized, 0..1) of its `length` seconds.
struct AnimationEvent {
    using IsDescribedStruct = void;
    std::string state;
    float length = 1.0f;
    float time = 0.0f;
    std::string functionName;

    template <class R>
    static void Describe(R& r) {
        r.field("state", &AnimationEvent::state);
        r.field("length", &AnimationEvent::length);
        r.field("time", &AnimationEvent::time);
        r.field("functionName", &AnimationEvent::functionName);
    }
};

enum class AnimatorUpdateMode { Normal = 0, UnscaledTime = 2 };

inline constexpr std::array<std::pair<const char*, AnimatorUpdateMode>, 2> kAnimatorUpdateModeNames{{
    {"Normal", AnimatorUpdateMode::Normal},
    {"UnscaledTime", AnimatorUpdateMode::UnscaledTime},
}};
constexpr const auto& EnumNames(AnimatorUpdateMode) { return kAnimatorUpdateModeNames; }

class Animator : public Behaviour {
    CORVANE_OBJECT(Animator, Behaviour)
public:
    static constexpr float kFromStart = -std::numeric_limits<float>::infinity();

    // State names without clips, playable alongside the controller's states.
    const std::vector<std::string>& states() const { return m_states; }
    void set_states(std::vector<std::string> states) { m_states = std::move(states); }
    const std::vector<AnimationEvent>& events() const { return m_events; }
    void set_events(std::vector<AnimationEvent> events) { m_events = std::move(events); }

    // The controller; setting one starts its default state.
    const Ref<AnimatorController>& runtimeAnimatorController() const { return m_controller; }
    void set_runtimeAnimatorController(Ref<AnimatorController> controller);
    // True once the controller is bound (the animator has been enabled with it).
    bool isInitialized() const;
    // Multiplies the time of every state; 0 holds the pose.
    float speed() const { return m_speed; }
    void set_speed(float speed) { m_speed = speed; }
    AnimatorUpdateMode updateMode() const { return m_updateMode; }
    void set_updateMode(AnimatorUpdateMode mode) { m_updateMode = mode; }

    bool HasState(const std::string& stateName) const;
    // Starts the state from its beginning (also when it already plays). An unknown state logs
    // a warning and changes nothing.
    void Play(const std::string& stateName);
    // Starts the state at `normalizedTime` of its length; kFromStart starts it from its
    // beginning unless it is the state already playing, which then plays on.
    void Play(const std::string& stateName, int layer, float normalizedTime = kFromStart);
    void Play(int stateNameHash, int layer = -1, float normalizedTime = kFromStart);
    static int StringToHash(const std::string& name) { return StateNameHash(name); }

    // A set trigger stays set until a transition takes it or it is reset.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // Finds the members the playing clip drives again (after the hierarchy below changed).
    void Rebind();

    // The playing state, or "" before anything was played.
    const std::string& currentState() const { return m_current; }
    // Seconds the current state has played (its own time, speeds applied).
    float currentStateTime() const { return m_current.empty() ? 0.0f : m_stateTime; }

    template <class R>
    static void Describe(R& r) {
        r.field("states", &Animator::m_states);
        r.field("events", &Animator::m_events);
        r.field("controller", &Animator::m_controller);
        r.field("speed", &Animator::m_speed);
        r.field("updateMode", &Animator::m_updateMode);
        r.property("currentState", &Animator::currentState);
        r.property("isInitialized", &Animator::isInitialized);
        r.method("HasState", &Animator::HasState);
        r.method("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play));
        r.method("SetTrigger", &Animator::SetTrigger);
        r.method("ResetTrigger", &Animator::ResetTrigger);
    }

protected:
    void OnEnable() override;
    void Update() override;

private:
    // A state found by name: from the controller (with its clip) or from the name list.
    struct Found {
        bool exists = false;
        AnimatorState state;
    };
    Found Lookup(std::string_view name) const;
    Found Lookup(int nameHash) const;
    bool CheckLayer(int layer, const char* what) const;
    // Binds a controller set since the last call: enters its default state.
    void Bind();
    void Enter(const AnimatorState& state, float time);
    // Seconds of the state's clip; a state without one (or with an empty one) lasts a second.
    static float LengthOf(const AnimatorState& state);
    void TakeTransition();
    void FollowNextStates();
    // False when the state changed or the animator went while the events were sent.
    bool FireEvents();

    std::vector<std::string> m_states;
    std::vector<AnimationEvent> m_events;
    Ref<AnimatorController> m_controller;
    float m_speed = 1.0f;
    AnimatorUpdateMode m_updateMode = AnimatorUpdateMode::Normal;

    Ref<AnimatorController> m_bound;  // the controller the state below came from
    std::string m_current;
    AnimatorState m_state;            // the playing state (a copy: the controller may change)
    float m_stateTime = 0.0f;
    int m_enteredFrame = -1;          // a state entered in a frame starts counting from the next
    std::vector<bool> m_fired;        // per entry of m_events, for the current play
    std::vector<std::string> m_triggers;
    ClipBindings m_bindings;
};

} // namespace Engine
