#pragma once
// A data asset listing any asset.
#include "assets/AssetHolder.h"
#include "engine/object/Object.h"

namespace Corvane {

class ObjectHolder : public AssetHolder<Engine::Object> {
    CORVANE_OBJECT(ObjectHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
