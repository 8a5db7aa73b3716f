#pragma once
// A data asset listing text assets.
#include "assets/AssetHolder.h"
#include "engine/resources/TextAsset.h"

namespace Corvane {

class TextAssetHolder : public AssetHolder<Engine::TextAsset> {
    CORVANE_OBJECT(TextAssetHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
