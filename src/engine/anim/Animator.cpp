#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Animator, "Animator")

namespace {

// Game time is summed frame by frame in floats: an event exactly at a frame boundary fires then.
constexpr float kTimeEpsilon = 1e-5f;

} // namespace

bool Animator::HasState(const std::string& stateName) const {
    return std::find(m_states.begin(), m_states.end(), stateName) != m_states.end();
}

void Animator::Play(const std::string& stateName) {
    if (!HasState(stateName)) {
        Debug::LogWarning("Animator.Play: state '" + stateName + "' not found");
        return;
    }
    m_current = stateName;
    m_stateStart = Time::time();
    m_fired.assign(m_events.size(), false);
}

float Animator::currentStateTime() const { return m_current.empty() ? 0.0f : Time::time() - m_stateStart; }

void Animator::Update() {
    // A receiver may play another state, change the events or destroy the object: each event
    // is checked against what holds at that moment, and nothing more is sent once this is gone.
    for (std::size_t i = 0; i < m_events.size(); ++i) {
        if (m_current.empty() || IsDestroyed() || !gameObject()) return;
        if (m_fired.size() != m_events.size()) m_fired.resize(m_events.size(), false);
        const AnimationEvent& e = m_events[i];
        if (m_fired[i] || e.state != m_current || currentStateTime() + kTimeEpsilon < e.time * e.length) continue;
        m_fired[i] = true;
        const std::string method = e.functionName;
        gameObject()->SendMessage(method);
    }
}

} // namespace Engine
