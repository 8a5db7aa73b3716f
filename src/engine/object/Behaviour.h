#pragma once
// A component with a life cycle: the frame loop calls its hooks, and it can run routines.
#include <cstdint>

#include "engine/object/Component.h"
#include "engine/runtime/Coroutine.h"
#include "engine/runtime/Routine.h"

namespace Engine {

class Collision;
class Runtime;

class Behaviour : public Component {
    CORVANE_OBJECT(Behaviour, Component)
public:
    Behaviour() = default;
    ~Behaviour() override;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool value);
    bool isActiveAndEnabled() const;

    // Runs the routine's first step now; null when the object is inactive.
    Ref<Coroutine> StartCoroutine(Routine routine);
    void StopCoroutine(const Ref<Coroutine>& coroutine);
    void StopAllCoroutines();

    bool started() const { return m_started; }

    template <class R>
    static void Describe(R& r) {
        r.property("enabled", &Behaviour::enabled, &Behaviour::set_enabled);
        r.property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
        r.method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
    }

protected:
    // Called once, when the object is first active with this component on it.
    virtual void Awake() {}
    virtual void OnEnable() {}
    // Called once, before the first Update, in the start phase of a frame.
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}
    // After a scene has loaded, with its build index (-1 for scenes not in the package list).
    virtual void OnSceneLoaded(int /*buildIndex*/) {}
    // Contact with another collider began, ended, or goes on (each physics step while touching).
    virtual void OnCollisionEnter(Collision& /*collision*/) {}
    virtual void OnCollisionExit(Collision& /*collision*/) {}
    virtual void OnCollisionStay(Collision& /*collision*/) {}

    void OnAttached() override;
    void OnActivation(bool activeNow) override;
    void OnRemoved() override;

private:
    friend class Runtime;
    friend class Physics;
    void SetLive(bool live);
    std::size_t m_slot = 0;  // index in the runtime's list

    Runtime* m_runtime = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_startQueued = false;
    bool m_live = false;  // OnEnable has run and OnDisable has not
};

} // namespace Engine
