#include "engine/assets/Sprite.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Texture2D.h"

namespace Engine {

template <class R>
void Sprite::Describe(R& r) {
    r.property("width", &Sprite::width);
    r.property("height", &Sprite::height);
}

CORVANE_DEFINE_TYPE(Sprite, "Sprite")

Sprite::Sprite(std::string name, std::string imageBytes) : Object(std::move(name)), m_bytes(std::move(imageBytes)) {
    int channels = 0;
    if (m_bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(m_bytes.data()), static_cast<int>(m_bytes.size()),
                               &m_width, &m_height, &channels))
        throw FormatException("sprite '" + this->name() + "' is not a PNG or JPEG image");
}

Sprite::~Sprite() = default;

Ref<Texture2D> Sprite::texture() {
    if (m_texture) return m_texture;
    auto texture = New<Texture2D>();
    texture->set_name(name());
    if (!texture->LoadImage(m_bytes)) {
        Debug::LogError("sprite '" + name() + "' cannot be decoded");
        return nullptr;
    }
    m_texture = std::move(texture);
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return m_texture;
}

} // namespace Engine
