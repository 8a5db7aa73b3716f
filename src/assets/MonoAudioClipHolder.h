#pragma once
// A component listing audio clips.
#include "assets/MonoAssetHolder.h"
#include "engine/assets/AudioClip.h"

namespace Corvane {

class MonoAudioClipHolder : public MonoAssetHolder<Engine::AudioClip> {
    CORVANE_OBJECT(MonoAudioClipHolder, Engine::Behaviour)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
