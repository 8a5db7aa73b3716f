/*
 * Describes the texture holder for reflection by handing a builder of type R the list, count and
 * lookup methods, then defines the type under its class name.
 */
#include "assets/MonoTextureHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void MonoTextureHolder::Describe(R& r) {
    r.field("list", &MonoTextureHolder::m_list);
    r.property("count", &MonoTextureHolder::count);
    r.method("get_Item", &MonoTextureHolder::get_Item);
    r.method("Find", &MonoTextureHolder::Find);
    r.method("FindObject", &MonoTextureHolder::FindObject);
    r.method("Clear", &MonoTextureHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoTextureHolder, "MonoTextureHolder")

} // namespace Corvane
