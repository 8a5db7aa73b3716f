/*
 * Describes the holder of arbitrary assets to a builder of type R, defines its type under its
 * class name, and also exports it to Lua, which needs the ClassBuilder include.
 */
#include "assets/MonoObjectHolder.h"

#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

template <class R>
void MonoObjectHolder::Describe(R& r) {
    r.field("list", &MonoObjectHolder::m_list);
    r.property("count", &MonoObjectHolder::count);
    r.method("get_Item", &MonoObjectHolder::get_Item);
    r.method("Find", &MonoObjectHolder::Find);
    r.method("FindObject", &MonoObjectHolder::FindObject);
    r.method("Clear", &MonoObjectHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoObjectHolder, "MonoObjectHolder")
CORVANE_LUA_EXPORT(MonoObjectHolder)

} // namespace Corvane
