#pragma once
// A LuaBehaviour that also hands the object's collisions to the module: OnCollisionEnter,
// OnCollisionExit and OnCollisionStay, each called with (the object, the collision record).
#include "lua/LuaBehaviour.h"

namespace Engine {
class Collision;
}

namespace LuaFramework {

class LuaCollisionTrigger : public LuaBehaviour {
    CORVANE_OBJECT(LuaCollisionTrigger, LuaBehaviour)
public:
    template <class R>
    static void Describe(R&) {}

protected:
    void Awake() override;
    void OnDestroy() override;
    void OnCollisionEnter(Engine::Collision& collision) override;
    void OnCollisionExit(Engine::Collision& collision) override;
    void OnCollisionStay(Engine::Collision& collision) override;

private:
    using Handler = Engine::Delegate<void(Engine::GameObject*, Engine::Collision*)>;
    void Call(const Handler& handler, Engine::Collision& collision);

    Handler m_enter;
    Handler m_exit;
    Handler m_stay;
};

} // namespace LuaFramework
