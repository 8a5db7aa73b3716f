/*
 * Turns an object's activation changes into life-cycle hooks. The first activation registers with
 * the current Runtime and runs Awake; from then on SetLive is the one gate for OnEnable and
 * OnDisable, and its check against m_live makes the two alternate. Start is only queued here, for
 * the runtime to pick up.
 */
#include "engine/object/Behaviour.h"

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"

namespace Engine {


CORVANE_DEFINE_TYPE(Behaviour, "Behaviour")

Behaviour::~Behaviour() {
    if (m_runtime) m_runtime->Unregister(this);
}

bool Behaviour::isActiveAndEnabled() const {
    return m_enabled && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

// Before Awake, or while the object is inactive, only the flag changes; OnActivation reads it when
// the object becomes active.
void Behaviour::set_enabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    if (IsDestroyed() || !m_awoken || !gameObject() || !gameObject()->activeInHierarchy()) return;
    SetLive(value);
}

void Behaviour::OnAttached() {
    if (gameObject()->activeInHierarchy()) OnActivation(true);
}

void Behaviour::OnActivation(bool activeNow) {
    if (activeNow) {
        if (!m_runtime) {
            m_runtime = &Runtime::Current();
            m_runtime->Register(this);
        }
        if (!m_awoken) {
            m_awoken = true;
            Guarded([&] { Awake(); });
            // Awake may have destroyed this component or deactivated its object, and OnEnable must
            // not follow in that case.
            if (IsDestroyed() || !gameObject() || !gameObject()->activeInHierarchy()) return;
        }
        if (m_enabled) SetLive(true);
    } else {
        SetLive(false);
        StopAllCoroutines();
    }
}

void Behaviour::SetLive(bool live) {
    if (live == m_live) return;
    m_live = live;
    if (live) {
        Guarded([&] { OnEnable(); });
        // OnEnable may have switched the component off again, which clears m_live; Start then
        // stays unqueued until a later enable.
        if (!m_started && !m_startQueued && m_runtime && m_live) {
            m_startQueued = true;
            m_runtime->QueueStart(this);
        }
    } else {
        Guarded([&] { OnDisable(); });
    }
}

void Behaviour::OnRemoved() {
    SetLive(false);
    StopAllCoroutines();
    // OnDestroy pairs with Awake: a component that never awoke gets neither.
    if (m_awoken) Guarded([&] { OnDestroy(); });
}

Ref<Coroutine> Behaviour::StartCoroutine(Routine routine) {
    if (!routine) return nullptr;
    if (IsDestroyed() || !gameObject() || !gameObject()->activeInHierarchy()) {
        Debug::LogError("Cannot start a routine on '" + name() + "': its object is inactive.");
        return nullptr;
    }
    Runtime* rt = m_runtime ? m_runtime : Runtime::TryCurrent();
    if (!rt) return nullptr;
    return rt->routines().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(const Ref<Coroutine>& coroutine) {
    if (!coroutine || coroutine->owner() != this) return;
    if (Runtime* rt = m_runtime ? m_runtime : Runtime::TryCurrent()) rt->routines().Stop(coroutine);
}

void Behaviour::StopAllCoroutines() {
    if (m_runtime) m_runtime->routines().StopAll(this);
}

} // namespace Engine
