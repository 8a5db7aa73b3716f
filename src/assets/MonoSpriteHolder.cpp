/*
 * Describes the sprite holder to a builder of type R, with m_list going under the name "list",
 * then defines the type and exports it to Lua as well.
 */
#include "assets/MonoSpriteHolder.h"

#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

template <class R>
void MonoSpriteHolder::Describe(R& r) {
    r.field("list", &MonoSpriteHolder::m_list);
    r.property("count", &MonoSpriteHolder::count);
    r.method("get_Item", &MonoSpriteHolder::get_Item);
    r.method("Find", &MonoSpriteHolder::Find);
    r.method("FindObject", &MonoSpriteHolder::FindObject);
    r.method("Clear", &MonoSpriteHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoSpriteHolder, "MonoSpriteHolder")
CORVANE_LUA_EXPORT(MonoSpriteHolder)

} // namespace Corvane
