#pragma once
// A 2D image: width, height and RGBA8 pixels kept in memory (rows from the top), filled from
// PNG or JPEG bytes or pixel by pixel, and uploaded to the GPU by the renderer when first
// drawn after a change (Apply, LoadImage). Pixel coordinates count y from the bottom.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/object/Object.h"
#include "engine/render/RenderTypes.h"

namespace Engine {

class Texture2D : public Object {
    CORVANE_OBJECT(Texture2D, Object)
public:
    Texture2D() = default;
    // Transparent black; negative sizes throw ArgumentException.
    Texture2D(int width, int height);
    Texture2D(int width, int height, bool mipChain);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // width * height * 4 bytes: red, green, blue, alpha per pixel, the top row first.
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }

    // Decodes PNG or JPEG bytes, replacing size and pixels. False (texture unchanged) when
    // the bytes are not such an image or the image is larger than maxSize on a side.
    bool LoadImage(std::span<const std::uint8_t> bytes);
    bool LoadImage(const std::string& bytes);

    static constexpr int maxSize = 16384;

    // Pixel access with (0, 0) at the bottom left; outside the image reads clear and writes
    // nothing. Changes reach the GPU on Apply.
    Color GetPixel(int x, int y) const;
    Color32 GetPixel32(int x, int y) const;
    void SetPixel(int x, int y, const Color& color);
    // Every pixel, bottom row first (the order textures are addressed in).
    std::vector<Color32> GetPixels32() const;
    // Throws ArgumentException when the count is not width * height.
    void SetPixels32(const std::vector<Color32>& colors);
    void SetPixels(const std::vector<Color>& colors);
    // Pixels of a block, bottom row first; throws ArgumentException outside the image.
    void SetPixels32(int x, int y, int blockWidth, int blockHeight, const std::vector<Color32>& colors);
    void Apply();
    // Also sets the size, clearing the pixels; false for sizes outside 1..maxSize.
    bool Reinitialize(int width, int height);

    Render::FilterMode filterMode() const { return m_filterMode; }
    void set_filterMode(Render::FilterMode mode);
    Render::TextureWrapMode wrapMode() const { return m_wrapU; }
    void set_wrapMode(Render::TextureWrapMode mode);
    Render::TextureWrapMode wrapModeU() const { return m_wrapU; }
    void set_wrapModeU(Render::TextureWrapMode mode);
    Render::TextureWrapMode wrapModeV() const { return m_wrapV; }
    void set_wrapModeV(Render::TextureWrapMode mode);
    bool mipmaps() const { return m_mipmaps; }
    // Counts changes that the GPU copy has to follow.
    std::uint64_t version() const { return m_version; }
    Render::TextureDesc desc() const;
    // The pixels rows from the bottom, as the device takes them.
    std::vector<std::uint8_t> PixelsFromBottom() const;

    template <class R>
    static void Describe(R& r);

private:
    std::size_t Offset(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    Render::FilterMode m_filterMode = Render::FilterMode::Bilinear;
    Render::TextureWrapMode m_wrapU = Render::TextureWrapMode::Repeat;
    Render::TextureWrapMode m_wrapV = Render::TextureWrapMode::Repeat;
    bool m_mipmaps = false;
    std::uint64_t m_version = 1;
};

} // namespace Engine
