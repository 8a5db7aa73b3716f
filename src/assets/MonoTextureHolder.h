/*
 * Binds the component holder template to 2D textures; the list and lookups are inherited, while
 * Describe belongs to this class.
 */
#pragma once
// A component listing textures.
#include "assets/MonoAssetHolder.h"
#include "engine/render/Texture2D.h"

namespace Corvane {

class MonoTextureHolder : public MonoAssetHolder<Engine::Texture2D> {
    CORVANE_OBJECT(MonoTextureHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
