#pragma once
// A minimal state animator: a component with named states, one of which plays at a time, and
// animation events that call a method by name on the object when a state's time passes them.
#include <string>
#include <string_view>
#include <vector>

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

class Animator : public Behaviour {
    CORVANE_OBJECT(Animator, Behaviour)
public:
    const std::vector<std::string>& states() const { return m_states; }
    void set_states(std::vector<std::string> states) { m_states = std::move(states); }
    const std::vector<AnimationEvent>& events() const { return m_events; }
    void set_events(std::vector<AnimationEvent> events) { m_events = std::move(events); }

    bool HasState(const std::string& stateName) const;
    // Starts the state from its beginning (also when it already plays). An unknown state logs
    // a warning and changes nothing.
    void Play(const std::string& stateName);
    // The playing state, or "" before anything was played.
    const std::string& currentState() const { return m_current; }
    // Seconds of game time the current state has played.
    float currentStateTime() const;

    template <class R>
    static void Describe(R& r) {
        r.field("states", &Animator::m_states);
        r.field("events", &Animator::m_events);
        r.property("currentState", &Animator::currentState);
        r.method("HasState", &Animator::HasState);
        r.method("Play", &Animator::Play);
    }

protected:
    void Update() override;

private:
    std::vector<std::string> m_states;
    std::vector<AnimationEvent> m_events;
    std::string m_current;
    float m_stateStart = 0.0f;
    std::vector<bool> m_fired;  // per entry of m_events, for the current play
};

} // namespace Engine
