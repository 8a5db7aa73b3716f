/*
 * Binds the component holder template to sprites; the list and lookups are inherited, while
 * Describe belongs to this class.
 */
#pragma once
// A component listing sprites.
#include "assets/MonoAssetHolder.h"
#include "engine/assets/Sprite.h"

namespace Corvane {

class MonoSpriteHolder : public MonoAssetHolder<Engine::Sprite> {
    CORVANE_OBJECT(MonoSpriteHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
