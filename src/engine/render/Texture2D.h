#pragma once
// A 2D image in memory: width, height and RGBA8 pixels, rows from the top. Filled from
// PNG or JPEG bytes by LoadImage.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace Engine {

class Texture2D : public Object {
    CORVANE_OBJECT(Texture2D, Object)
public:
    Texture2D() = default;
    // Transparent black; negative sizes throw ArgumentException.
    Texture2D(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // width * height * 4 bytes: red, green, blue, alpha per pixel, the top row first.
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }

    // Decodes PNG or JPEG bytes, replacing size and pixels. False (texture unchanged) when
    // the bytes are not such an image or the image is larger than maxSize on a side.
    bool LoadImage(std::span<const std::uint8_t> bytes);
    bool LoadImage(const std::string& bytes);

    static constexpr int maxSize = 16384;

    template <class R>
    static void Describe(R& r);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace Engine
