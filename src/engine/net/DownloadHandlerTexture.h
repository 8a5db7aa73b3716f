#pragma once
// A download handler that decodes the body (PNG or JPEG) into a texture at the end of the content.
#include "engine/net/DownloadHandlerBuffer.h"

namespace Engine {

class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer {
    CORVANE_OBJECT(DownloadHandlerTexture, DownloadHandlerBuffer)
public:
    void CompleteContent() override;
    void Dispose() override;

    // The decoded texture; null before the end of the content and when the bytes are not an image.
    const Ref<Texture2D>& texture() const { return m_texture; }

    template <class R>
    static void Describe(R& r);

private:
    Ref<Texture2D> m_texture;
};

} // namespace Engine
