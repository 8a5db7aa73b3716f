#pragma once
// A component listing any asset.
#include "assets/MonoAssetHolder.h"
#include "engine/object/Object.h"

namespace Corvane {

class MonoObjectHolder : public MonoAssetHolder<Engine::Object> {
    CORVANE_OBJECT(MonoObjectHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
