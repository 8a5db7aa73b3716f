#pragma once
// A data asset listing scene object templates.
#include "assets/AssetHolder.h"
#include "engine/object/GameObject.h"

namespace Corvane {

class GameObjectHolder : public AssetHolder<Engine::GameObject> {
    CORVANE_OBJECT(GameObjectHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
