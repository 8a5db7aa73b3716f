/*
 * Describes the text asset holder for reflection: the builder R receives the list, its count and
 * both find methods, and the type is then defined by name.
 */
#include "assets/MonoTextAssetHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void MonoTextAssetHolder::Describe(R& r) {
    r.field("list", &MonoTextAssetHolder::m_list);
    r.property("count", &MonoTextAssetHolder::count);
    r.method("get_Item", &MonoTextAssetHolder::get_Item);
    r.method("Find", &MonoTextAssetHolder::Find);
    r.method("FindObject", &MonoTextAssetHolder::FindObject);
    r.method("Clear", &MonoTextAssetHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoTextAssetHolder, "MonoTextAssetHolder")

} // namespace Corvane
