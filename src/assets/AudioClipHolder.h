#pragma once
// A data asset listing audio clips.
#include "assets/AssetHolder.h"
#include "engine/assets/AudioClip.h"

namespace Corvane {

class AudioClipHolder : public AssetHolder<Engine::AudioClip> {
    CORVANE_OBJECT(AudioClipHolder, Engine::Object)
public:
    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
