#pragma once
// A data asset listing textures.
#include "assets/AssetHolder.h"
#include "engine/render/Texture2D.h"

namespace Corvane {

class TextureHolder : public AssetHolder<Engine::Texture2D> {
    CORVANE_OBJECT(TextureHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
