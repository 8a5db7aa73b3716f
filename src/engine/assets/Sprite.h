#pragma once
// A picture to draw: a rectangle of a texture with a pivot, a 9-slice border and a scale
// (pixels per world unit). Made from an image file's bytes (the whole image; the pixels are
// decoded into a Texture2D only when something asks for the texture) or from a region of a
// texture, as atlases hand them out.
#include <array>
#include <string>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/object/Object.h"

namespace Engine {

class Texture2D;

class Sprite final : public Object {
    CORVANE_OBJECT(Sprite, Object)
public:
    Sprite() = default;
    // Throws FormatException when the bytes are not a PNG or JPEG image.
    Sprite(std::string name, std::string imageBytes);
    ~Sprite() override;

    // A region of a texture: rect in pixels from the bottom left, pivot normalised in the rect,
    // border (left, bottom, right, top) in pixels. Throws ArgumentException for a null texture
    // or a rect outside it.
    static Ref<Sprite> Create(Ref<Texture2D> texture, const Rect& rect, const Vector2& pivot = {0.5f, 0.5f},
                              float pixelsPerUnit = 100.0f, const Vector4& border = {});

    int width() const { return m_width; }
    int height() const { return m_height; }
    const Rect& rect() const { return m_rect; }
    const Rect& textureRect() const { return m_rect; }
    // In pixels from the rect's bottom left, as the host reports it.
    Vector2 pivot() const { return {m_pivot.x * m_rect.width, m_pivot.y * m_rect.height}; }
    const Vector2& normalizedPivot() const { return m_pivot; }
    float pixelsPerUnit() const { return m_pixelsPerUnit; }
    const Vector4& border() const { return m_border; }
    // Texture coordinates of the corners: bottom left, top left, top right, bottom right.
    std::array<Vector2, 4> uv() const;
    // The rect in world units around the pivot: (xMin, yMin, xMax, yMax).
    Vector4 localBounds() const;
    bool decoded() const { return m_texture != nullptr; }
    // The decoded image (decoded on first use); null when decoding fails.
    Ref<Texture2D> texture() const;

    template <class R>
    static void Describe(R& r);

private:
    // Decoding on first use happens behind a const accessor.
    mutable std::string m_bytes;
    int m_width = 0;
    int m_height = 0;
    Rect m_rect;
    Vector2 m_pivot{0.5f, 0.5f};
    float m_pixelsPerUnit = 100.0f;
    Vector4 m_border;
    mutable Ref<Texture2D> m_texture;
};

} // namespace Engine
