#pragma once
// One delayed despawn: the instance to put aside and the game-time delay in seconds.
#include "engine/base/Ref.h"

namespace Engine {
class GameObject;
}

namespace Corvane::Service::Pools {

struct PoolTimeObject {
    using IsDescribedStruct = void;

    Engine::Ref<Engine::GameObject> instance;
    float time = 0.0f;

    template <class R>
    static void Describe(R& r) {
        r.field("instance", &PoolTimeObject::instance);
        r.field("time", &PoolTimeObject::time);
    }
};

} // namespace Corvane::Service::Pools
