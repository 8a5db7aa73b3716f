/*
 * Turns the bytes gathered by the buffer base class into a texture once the content is complete.
 */
#include "engine/net/DownloadHandlerTexture.h"

#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Texture2D.h"

namespace Engine {

template <class R>
void DownloadHandlerTexture::Describe(R& r) {
    r.property("texture", &DownloadHandlerTexture::texture);
}

CORVANE_DEFINE_TYPE(DownloadHandlerTexture, "DownloadHandlerTexture")

void DownloadHandlerTexture::CompleteContent() {
    auto texture = New<Texture2D>();
    // A failed decode leaves null; the raw bytes stay available through data() until Dispose.
    m_texture = texture->LoadImage(data()) ? texture : nullptr;
}

void DownloadHandlerTexture::Dispose() {
    DownloadHandlerBuffer::Dispose();
    m_texture = nullptr;
}

} // namespace Engine
