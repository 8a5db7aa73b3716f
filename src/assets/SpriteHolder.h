#pragma once
// A data asset listing sprites.
#include "assets/AssetHolder.h"
#include "engine/assets/Sprite.h"

namespace Corvane {

class SpriteHolder : public AssetHolder<Engine::Sprite> {
    CORVANE_OBJECT(SpriteHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
