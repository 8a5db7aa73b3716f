/*
 * Describes the sprite data asset to a builder of type R, exposing m_list as "list" beside count
 * and the lookups, then defines the type.
 */
#include "assets/SpriteHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void SpriteHolder::Describe(R& r) {
    r.field("list", &SpriteHolder::m_list);
    r.property("count", &SpriteHolder::count);
    r.method("get_Item", &SpriteHolder::get_Item);
    r.method("Find", &SpriteHolder::Find);
    r.method("Clear", &SpriteHolder::Clear);
}
CORVANE_DEFINE_TYPE(SpriteHolder, "SpriteHolder")

} // namespace Corvane
