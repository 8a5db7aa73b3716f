/*
 * Registers the clip list and its lookup members, which come from the AssetHolder base, by name
 * with whichever builder R is passed in.
 */
#include "assets/AudioClipHolder.h"

#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

template <class R>
void AudioClipHolder::Describe(R& r) {
    r.field("list", &AudioClipHolder::m_list);
    r.property("count", &AudioClipHolder::count);
    r.method("get_Item", &AudioClipHolder::get_Item);
    r.method("Find", &AudioClipHolder::Find);
    r.method("Clear", &AudioClipHolder::Clear);
}
CORVANE_DEFINE_TYPE(AudioClipHolder, "AudioClipHolder")

} // namespace Corvane
