/*
 * Describes the text data asset for reflection: a builder of type R receives the list, count,
 * indexer, Find and Clear, and the type is then defined.
 */
#include "assets/TextAssetHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void TextAssetHolder::Describe(R& r) {
    r.field("list", &TextAssetHolder::m_list);
    r.property("count", &TextAssetHolder::count);
    r.method("get_Item", &TextAssetHolder::get_Item);
    r.method("Find", &TextAssetHolder::Find);
    r.method("Clear", &TextAssetHolder::Clear);
}
CORVANE_DEFINE_TYPE(TextAssetHolder, "TextAssetHolder")

} // namespace Corvane
