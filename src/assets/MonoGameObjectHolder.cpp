/*
 * Describes the game object holder to any builder of type R: the member m_list goes out under the
 * name "list", next to count and the lookup methods.
 */
#include "assets/MonoGameObjectHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void MonoGameObjectHolder::Describe(R& r) {
    r.field("list", &MonoGameObjectHolder::m_list);
    r.property("count", &MonoGameObjectHolder::count);
    r.method("get_Item", &MonoGameObjectHolder::get_Item);
    r.method("Find", &MonoGameObjectHolder::Find);
    r.method("FindObject", &MonoGameObjectHolder::FindObject);
    r.method("Clear", &MonoGameObjectHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoGameObjectHolder, "MonoGameObjectHolder")

} // namespace Corvane
