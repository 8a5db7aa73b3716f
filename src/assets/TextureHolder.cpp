/*
 * Describes the texture data asset to a builder of type R, giving it the list, count and lookup
 * methods, then defines the type by name.
 */
#include "assets/TextureHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void TextureHolder::Describe(R& r) {
    r.field("list", &TextureHolder::m_list);
    r.property("count", &TextureHolder::count);
    r.method("get_Item", &TextureHolder::get_Item);
    r.method("Find", &TextureHolder::Find);
    r.method("Clear", &TextureHolder::Clear);
}
CORVANE_DEFINE_TYPE(TextureHolder, "TextureHolder")

} // namespace Corvane
