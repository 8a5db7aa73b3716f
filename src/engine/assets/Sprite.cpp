/*
 * Builds sprites from image bytes or from a texture region, and derives the corners needed to draw
 * them. The byte constructor reads only the image size; texture() decodes the pixels on first
 * request and then drops the bytes. uv() goes through texture() and so can trigger that decode,
 * while localBounds() works from the rect, pivot and scale alone.
 */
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
    r.property("rect", &Sprite::rect);
    r.property("textureRect", &Sprite::textureRect);
    // Reports the pivot in pixels, not the normalised one: a 64 by 32 rect with the default pivot
    // gives (32, 16).
    r.property("pivot", &Sprite::pivot);
    r.property("pixelsPerUnit", &Sprite::pixelsPerUnit);
    r.property("border", &Sprite::border);
}

CORVANE_DEFINE_TYPE(Sprite, "Sprite")

Sprite::Sprite(std::string name, std::string imageBytes) : Object(std::move(name)), m_bytes(std::move(imageBytes)) {
    int channels = 0;
    // stb_image takes the length as an int, so larger data must be rejected before the cast.
    if (m_bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(m_bytes.data()), static_cast<int>(m_bytes.size()),
                               &m_width, &m_height, &channels))
        throw FormatException("sprite '" + this->name() + "' is not a PNG or JPEG image");
    m_rect = Rect(0, 0, static_cast<float>(m_width), static_cast<float>(m_height));
}

Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit,
                           const Vector4& border) {
    if (!texture) throw ArgumentException("Sprite.Create needs a texture");
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 ||
        rect.xMax() > static_cast<float>(texture->width()) || rect.yMax() > static_cast<float>(texture->height()))
        throw ArgumentException("the sprite's rect lies outside its texture");
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(pixelsPerUnit > 0)) throw ArgumentException("pixels per unit must be positive");
    auto sprite = New<Sprite>();
    sprite->m_texture = std::move(texture);
    // The integer size drops any fraction, while m_rect keeps it for the drawing maths.
    sprite->m_width = static_cast<int>(rect.width);
    sprite->m_height = static_cast<int>(rect.height);
    sprite->m_rect = rect;
    sprite->m_pivot = pivot;
    sprite->m_pixelsPerUnit = pixelsPerUnit;
    sprite->m_border = border;
    return sprite;
}

std::array<Vector2, 4> Sprite::uv() const {
    const Ref<Texture2D> t = texture();
    // Without a usable texture the corners span the full 0 to 1 range, which also avoids dividing
    // by zero.
    if (!t || t->width() == 0 || t->height() == 0) return {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    const float w = static_cast<float>(t->width()), h = static_cast<float>(t->height());
    // For a rect at (64, 0) of 64 by 32 in a 256 by 128 texture, u runs from 0.25 to 0.5 and v
    // from 0 to 0.25.
    const float u0 = m_rect.x / w, v0 = m_rect.y / h, u1 = m_rect.xMax() / w, v1 = m_rect.yMax() / h;
    return {Vector2(u0, v0), Vector2(u0, v1), Vector2(u1, v1), Vector2(u1, v0)};
}

Vector4 Sprite::localBounds() const {
    // A 200 by 100 rect with pivot (0.5, 0) at 100 pixels per unit gives (-1, 0, 1, 1).
    const float x0 = -m_pivot.x * m_rect.width / m_pixelsPerUnit;
    const float y0 = -m_pivot.y * m_rect.height / m_pixelsPerUnit;
    return {x0, y0, x0 + m_rect.width / m_pixelsPerUnit, y0 + m_rect.height / m_pixelsPerUnit};
}

Sprite::~Sprite() = default;

Ref<Texture2D> Sprite::texture() const {
    if (m_texture) return m_texture;
    auto texture = New<Texture2D>();
    texture->set_name(name());
    // On failure the bytes stay and m_texture remains null, so each later call decodes and logs
    // again.
    if (!texture->LoadImage(m_bytes)) {
        Debug::LogError("sprite '" + name() + "' cannot be decoded");
        return nullptr;
    }
    m_texture = std::move(texture);
    // The bytes go only after m_texture is set, since from then on the early return answers every
    // call.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return m_texture;
}

} // namespace Engine
