/*
 * Describes the audio clip holder for reflection by passing its list, count and lookup methods to
 * a builder of type R under their public names, then defines the type.
 */
#include "assets/MonoAudioClipHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void MonoAudioClipHolder::Describe(R& r) {
    r.field("list", &MonoAudioClipHolder::m_list);
    r.property("count", &MonoAudioClipHolder::count);
    r.method("get_Item", &MonoAudioClipHolder::get_Item);
    r.method("Find", &MonoAudioClipHolder::Find);
    r.method("FindObject", &MonoAudioClipHolder::FindObject);
    r.method("Clear", &MonoAudioClipHolder::Clear);
}
CORVANE_DEFINE_TYPE(MonoAudioClipHolder, "MonoAudioClipHolder")

} // namespace Corvane
