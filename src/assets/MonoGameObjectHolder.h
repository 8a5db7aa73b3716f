#pragma once
// A component listing scene object templates.
#include "assets/MonoAssetHolder.h"
#include "engine/object/GameObject.h"

namespace Corvane {

class MonoGameObjectHolder : public MonoAssetHolder<Engine::GameObject> {
    CORVANE_OBJECT(MonoGameObjectHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
