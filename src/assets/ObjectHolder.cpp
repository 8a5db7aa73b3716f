/*
 * Describes the data asset for arbitrary objects to a builder of type R, without a FindObject
 * entry, then defines the type and exports it to Lua.
 */
#include "assets/ObjectHolder.h"

#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

template <class R>
void ObjectHolder::Describe(R& r) {
    r.field("list", &ObjectHolder::m_list);
    r.property("count", &ObjectHolder::count);
    r.method("get_Item", &ObjectHolder::get_Item);
    r.method("Find", &ObjectHolder::Find);
    r.method("Clear", &ObjectHolder::Clear);
}
CORVANE_DEFINE_TYPE(ObjectHolder, "ObjectHolder")
CORVANE_LUA_EXPORT(ObjectHolder)

} // namespace Corvane
