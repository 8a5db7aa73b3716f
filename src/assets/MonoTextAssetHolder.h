#pragma once
// A component listing text assets.
#include "assets/MonoAssetHolder.h"
#include "engine/resources/TextAsset.h"

namespace Corvane {

class MonoTextAssetHolder : public MonoAssetHolder<Engine::TextAsset> {
    CORVANE_OBJECT(MonoTextAssetHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
