/*
 * Plays one state at a time, moving its clock, posing the objects through ClipBindings and sending
 * events. Bind, Play, triggers and finished states all lead to Enter, which copies the state,
 * resets the event flags and binds the clip. Each Update runs in a fixed order: bind, take a
 * transition, advance time, hand over to next states, apply the pose, send events. Event receivers
 * can call back into the animator or destroy it, so the code after a send checks again before
 * going on.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimTraits.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Animator, "Animator")

namespace {

// Game time is summed frame by frame in floats: an event exactly at a frame boundary fires then.
constexpr float kTimeEpsilon = 1e-5f;
// Next states handed over within one update at most (clips of no length would otherwise spin).
constexpr int kMaxHandOvers = 16;

} // namespace

// While the animator is inactive the controller is only stored; OnEnable, Play or Update binds it
// later.
void Animator::set_runtimeAnimatorController(Ref<AnimatorController> controller) {
    m_controller = std::move(controller);
    if (isActiveAndEnabled()) Bind();
}

bool Animator::isInitialized() const { return !IsNull(m_controller) && m_bound == m_controller; }

// Does nothing when the controller is already bound, so callers may call it freely without
// restarting the state.
void Animator::Bind() {
    if (m_bound == m_controller) return;
    // Must be worked out before m_bound is replaced. A state from the animator's own name list
    // plays on when the new controller has no default state.
    const bool fromController = m_bound && m_bound->FindState(std::string_view(m_current));
    m_bound = m_controller;
    if (const AnimatorState* start = m_bound ? m_bound->GetDefaultState() : nullptr) {
        Enter(*start, 0.0f);
    } else if (fromController) {
        // The state belonged to the controller that is gone.
        m_current.clear();
        m_state = {};
        m_bindings.Clear();
    }
}

// The controller's states hide list names that are the same. The answer holds a copy, so it stays
// valid if a receiver changes the controller. A listed name has no clip, so LengthOf gives it one
// second.
Animator::Found Animator::Lookup(std::string_view name) const {
    if (m_bound)
        if (const AnimatorState* s = m_bound->FindState(name)) return {true, *s};
    if (std::find(m_states.begin(), m_states.end(), name) != m_states.end()) {
        Found f{true, {}};
        f.state.name = std::string(name);
        return f;
    }
    return {};
}

Animator::Found Animator::Lookup(int nameHash) const {
    if (m_bound)
        if (const AnimatorState* s = m_bound->FindState(nameHash)) return {true, *s};
    for (const std::string& name : m_states)
        if (StateNameHash(name) == nameHash) return Lookup(std::string_view(name));
    return {};
}

// Asks m_controller rather than m_bound, so it also answers for a controller that is set but not
// yet bound.
bool Animator::HasState(const std::string& stateName) const {
    if (!IsNull(m_controller) && m_controller->FindState(std::string_view(stateName))) return true;
    return std::find(m_states.begin(), m_states.end(), stateName) != m_states.end();
}

bool Animator::CheckLayer(int layer, const char* what) const {
    if (layer == 0 || layer == -1) return true;
    Debug::LogWarning(std::string("Animator.") + what + ": layer " + std::to_string(layer) +
                      " does not exist (an animator has one layer)");
    return false;
}

void Animator::Enter(const AnimatorState& state, float time) {
    m_current = state.name;
    m_state = state;
    m_stateTime = time;
    // Update compares this with the current frame, so a state is not advanced in the frame it was
    // entered.
    m_enteredFrame = Time::frameCount();
    // Events before the starting time belong to a part of the state that is skipped.
    m_fired.assign(m_events.size(), false);
    // An event at 0.5 of 2 seconds is due at 1: entering at 1.5 marks it as sent, while entering
    // at exactly 1 still sends it.
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        const AnimationEvent& e = m_events[i];
        if (e.state == m_current && e.time * e.length + kTimeEpsilon < time) m_fired[i] = true;
    }
    // An unchanged clip keeps its bindings, which saves the search on a replay; after a hierarchy
    // change Rebind does it regardless.
    if (m_state.clip != m_bindings.clip()) {
        if (m_state.clip && gameObject())
            m_bindings.Bind(m_state.clip, *gameObject());
        else
            m_bindings.Clear();
    }
}

float Animator::LengthOf(const AnimatorState& state) {
    const float length = state.clip ? state.clip->length() : 0.0f;
    return length > 0.0f ? length : 1.0f;
}

void Animator::Play(const std::string& stateName) {
    Bind();
    Found found = Lookup(std::string_view(stateName));
    if (!found.exists) {
        Debug::LogWarning("Animator.Play: state '" + stateName + "' not found");
        return;
    }
    Enter(found.state, 0.0f);
}

void Animator::Play(const std::string& stateName, int layer, float normalizedTime) {
    if (!CheckLayer(layer, "Play")) return;
    Bind();
    Found found = Lookup(std::string_view(stateName));
    if (!found.exists) {
        Debug::LogWarning("Animator.Play: state '" + stateName + "' not found");
        return;
    }
    // NaN is treated like kFromStart. This must come before the multiplication below, which would
    // turn either into a useless start time.
    if (std::isnan(normalizedTime) || normalizedTime == kFromStart) {
        if (found.state.name != m_current) Enter(found.state, 0.0f);
        return;
    }
    // The start is converted to seconds: 0.25 of a 2 second clip enters at 0.5.
    Enter(found.state, normalizedTime * LengthOf(found.state));
}

// Resolves the hash to a name and leaves the start rules to the overload above.
void Animator::Play(int stateNameHash, int layer, float normalizedTime) {
    if (!CheckLayer(layer, "Play")) return;
    Bind();
    Found found = Lookup(stateNameHash);
    if (!found.exists) {
        Debug::LogWarning("Animator.Play: no state has the name hash " + std::to_string(stateNameHash));
        return;
    }
    Play(found.state.name, layer, normalizedTime);
}

void Animator::SetTrigger(const std::string& name) {
    // A name is held at most once, so setting a trigger twice before it is taken causes one
    // transition, not two.
    if (!IsTriggerSet(name)) m_triggers.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) { std::erase(m_triggers, name); }

bool Animator::IsTriggerSet(const std::string& name) const {
    return std::find(m_triggers.begin(), m_triggers.end(), name) != m_triggers.end();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (!CheckLayer(layer, "GetCurrentAnimatorStateInfo") || m_current.empty()) return info;
    const float length = LengthOf(m_state);
    info.shortNameHash = StateNameHash(m_current);
    info.fullPathHash = StateNameHash(std::string(kBaseLayerName) + "." + m_current);
    info.length = length;
    // The state time is not wrapped, so this passes 1 on later loops: 3 seconds into a 2 second
    // clip give 1.5.
    info.normalizedTime = m_stateTime / length;
    info.speed = m_state.speed;
    info.loop = m_state.clip && m_state.clip->isLooping();
    return info;
}

void Animator::Rebind() {
    if (m_state.clip && gameObject())
        m_bindings.Bind(m_state.clip, *gameObject());
    else
        m_bindings.Clear();
}

void Animator::OnEnable() { Bind(); }

// Takes at most one transition per call. A trigger is used up only when its target state exists;
// otherwise it stays set and the search goes on.
void Animator::TakeTransition() {
    if (!m_bound || m_triggers.empty()) return;
    // Transitions from any state go first, then those from the playing one, in list order.
    for (int pass = 0; pass < 2; ++pass) {
        for (const AnimatorTransition& t : m_bound->transitions()) {
            if (t.fromAnyState() != (pass == 0) || (pass == 1 && t.from != m_current)) continue;
            if (t.trigger.empty() || !IsTriggerSet(t.trigger)) continue;
            Found to = Lookup(std::string_view(t.to));
            if (!to.exists) continue;
            ResetTrigger(t.trigger);
            Enter(to.state, 0.0f);
            return;
        }
    }
}

bool Animator::FireEvents() {
    // A receiver may play another state, change the events or destroy the object: each event
    // is checked against what holds at that moment, and nothing more is sent once this is gone.
    const std::string state = m_current;
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        if (m_current != state || m_current.empty() || IsDestroyed() || !gameObject()) return false;
        // The event list can change size after Enter or during a send; added entries start as not
        // sent.
        if (m_fired.size() != m_events.size()) m_fired.resize(m_events.size(), false);
        const AnimationEvent& e = m_events[i];
        if (m_fired[i] || e.state != m_current || currentStateTime() + kTimeEpsilon < e.time * e.length) continue;
        // Marked before sending, so a receiver that leads back here does not get the same event
        // again. The flags are cleared by Enter, not by a loop, so a looping state sends each
        // event once per play.
        m_fired[i] = true;
        // Copied because a receiver may replace m_events, which e refers into.
        const std::string method = e.functionName;
        gameObject()->SendMessage(method);
    }
    return m_current == state && !m_current.empty() && !IsDestroyed() && gameObject();
}

void Animator::FollowNextStates() {
    for (int i = 0; i < kMaxHandOvers; ++i) {
        if (m_state.nextState.empty() || (m_state.clip && m_state.clip->isLooping())) return;
        const float length = LengthOf(m_state);
        if (m_stateTime < length) return;
        Found next = Lookup(std::string_view(m_state.nextState));
        if (!next.exists) {
            Debug::LogWarning("Animator: the next state '" + m_state.nextState + "' of '" + m_current + "' not found");
            // Cleared in the animator's own copy of the state, so the warning is not logged again
            // each frame.
            m_state.nextState.clear();
            return;
        }
        // The ending state's last events fire before the next one starts.
        if (!FireEvents()) return;
        // The time played past the end carries over, at the next state's speed.
        const float over = m_state.speed != 0.0f ? (m_stateTime - length) / m_state.speed : 0.0f;
        Enter(next.state, over * next.state.speed);
    }
}

// Bind comes first so that transitions are looked up in the current controller.
void Animator::Update() {
    Bind();
    if (!m_current.empty()) {
        TakeTransition();
        if (m_enteredFrame != Time::frameCount()) {
            const float dt = m_updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
            m_stateTime += dt * m_speed * m_state.speed;
        }
        FollowNextStates();
        // Handing over may have sent events whose receivers destroyed this object, so the pose is
        // not applied then.
        if (IsDestroyed() || !gameObject()) return;
        // The pose is written before the events below, so their receivers see this frame's values.
        // Only the clip gets wrapped time; m_stateTime keeps growing.
        if (m_state.clip) m_bindings.Apply(m_state.clip->WrapTime(m_stateTime));
    }
    FireEvents();
}

} // namespace Engine
