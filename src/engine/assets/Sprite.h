#pragma once
// A picture to draw: an image file's bytes with its size read from the header. The pixels are
// decoded into a Texture2D only when something asks for the texture.
#include <string>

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

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool decoded() const { return m_texture != nullptr; }
    // The decoded image (decoded on first use); null when decoding fails.
    Ref<Texture2D> texture();

    template <class R>
    static void Describe(R& r);

private:
    std::string m_bytes;
    int m_width = 0;
    int m_height = 0;
    Ref<Texture2D> m_texture;
};

} // namespace Engine
