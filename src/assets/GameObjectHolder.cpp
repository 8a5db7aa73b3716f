/*
 * Registers the template list and its lookup members, which come from the AssetHolder base, by
 * name with whichever builder R is passed in.
 */
#include "assets/GameObjectHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void GameObjectHolder::Describe(R& r) {
    r.field("list", &GameObjectHolder::m_list);
    r.property("count", &GameObjectHolder::count);
    r.method("get_Item", &GameObjectHolder::get_Item);
    r.method("Find", &GameObjectHolder::Find);
    r.method("Clear", &GameObjectHolder::Clear);
}
CORVANE_DEFINE_TYPE(GameObjectHolder, "GameObjectHolder")

} // namespace Corvane
