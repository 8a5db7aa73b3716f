/*
 * Keeps an RGBA8 image in memory, edits it by pixel or block, and fills it from encoded PNG or
 * JPEG bytes. Rows are stored top first while callers count y from the bottom; Offset converts for
 * single pixels and PixelsFromBottom for whole rows. Pixel writes change only the bytes and need
 * Apply afterwards to raise the version, whereas LoadImage, Reinitialize and the filter and wrap
 * setters raise it themselves. The stb_image implementation is compiled here, so defining
 * STB_IMAGE_IMPLEMENTATION in a second source file of the program would give duplicate symbols.
 */
#include "engine/render/Texture2D.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cstring>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void Texture2D::Describe(R& r) {
    r.property("width", &Texture2D::width);
    r.property("height", &Texture2D::height);
    // The cast picks the string overload; the bare name is ambiguous between the two LoadImage
    // methods.
    r.method("LoadImage", static_cast<bool (Texture2D::*)(const std::string&)>(&Texture2D::LoadImage));
    r.method("GetPixel", &Texture2D::GetPixel);
    r.method("SetPixel", &Texture2D::SetPixel);
    r.method("Apply", &Texture2D::Apply);
}

CORVANE_DEFINE_TYPE(Texture2D, "Texture2D")

Texture2D::Texture2D(int width, int height) {
    // Must come before the conversion to size_t, where -1 would turn into an enormous count. Zero
    // is allowed and gives an empty buffer.
    if (width < 0 || height < 0) throw ArgumentException("texture size must not be negative");
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
}

Texture2D::Texture2D(int width, int height, bool mipChain) : Texture2D(width, height) { m_mipmaps = mipChain; }

// Expects coordinates inside the image; callers check first. In a texture 4 wide and 3 high, (1,
// 0) lies in stored row 2 and gives (2 * 4 + 1) * 4 = 36, while (1, 2) lies in stored row 0 and
// gives 4.
std::size_t Texture2D::Offset(int x, int y) const {
    // Stored from the top; addressed from the bottom.
    return (static_cast<std::size_t>(m_height - 1 - y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)) * 4u;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {0, 0, 0, 0};
    const std::uint8_t* p = m_pixels.data() + Offset(x, y);
    return {p[0], p[1], p[2], p[3]};
}

Color Texture2D::GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }

void Texture2D::SetPixel(int x, int y, const Color& color) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const Color32 c(color);
    std::uint8_t* p = m_pixels.data() + Offset(x, y);
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
}

// Pixel (x, y) ends up at index y * width + x, the order SetPixels32 takes, so the result can be
// edited and passed straight back.
std::vector<Color32> Texture2D::GetPixels32() const {
    std::vector<Color32> out;
    out.reserve(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) out.push_back(GetPixel32(x, y));
    return out;
}

void Texture2D::SetPixels32(const std::vector<Color32>& colors) { SetPixels32(0, 0, m_width, m_height, colors); }

// The count is checked only after the conversion, by the block overload, but still before a pixel
// is written.
void Texture2D::SetPixels(const std::vector<Color>& colors) {
    std::vector<Color32> c;
    c.reserve(colors.size());
    for (const Color& color : colors) c.emplace_back(color);
    SetPixels32(c);
}

// Both checks run before the first write, so a throw leaves the pixels as they were. A block of
// zero width or height is accepted with an empty list and writes nothing.
void Texture2D::SetPixels32(int x, int y, int w, int h, const std::vector<Color32>& colors) {
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > m_width || y + h > m_height)
        throw ArgumentException("the block lies outside the texture");
    if (colors.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        throw ArgumentException("SetPixels needs width * height colours");
    // Walks the colours in step with the block, lowest row first. For a 2 by 2 block at (3, 5),
    // colors[2] lands on (3, 6).
    std::size_t k = 0;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col, ++k) {
            std::uint8_t* p = m_pixels.data() + Offset(x + col, y + row);
            p[0] = colors[k].r; p[1] = colors[k].g; p[2] = colors[k].b; p[3] = colors[k].a;
        }
}

void Texture2D::Apply() { ++m_version; }

// Stricter than the constructor: zero is refused too, and a refusal changes nothing. The limit
// keeps the buffer to at most 16384 * 16384 * 4 bytes, which is 1 GiB. Filter, wrap and mipmap
// settings survive.
bool Texture2D::Reinitialize(int width, int height) {
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
    ++m_version;
    return true;
}

// Filter and wrap modes are part of desc(), so changing them counts as a change even though no
// pixel moved.
void Texture2D::set_filterMode(Render::FilterMode mode) { m_filterMode = mode; ++m_version; }
void Texture2D::set_wrapMode(Render::TextureWrapMode mode) { m_wrapU = m_wrapV = mode; ++m_version; }
void Texture2D::set_wrapModeU(Render::TextureWrapMode mode) { m_wrapU = mode; ++m_version; }
void Texture2D::set_wrapModeV(Render::TextureWrapMode mode) { m_wrapV = mode; ++m_version; }

Render::TextureDesc Texture2D::desc() const {
    Render::TextureDesc d;
    d.width = m_width;
    d.height = m_height;
    d.filter = m_filterMode;
    d.wrapU = m_wrapU;
    d.wrapV = m_wrapV;
    d.mipmaps = m_mipmaps;
    return d;
}

// Copies whole rows in reverse order, leaving the bytes within a row alone. With a height of 3,
// output row 0 comes from stored row 2.
std::vector<std::uint8_t> Texture2D::PixelsFromBottom() const {
    const std::size_t row = static_cast<std::size_t>(m_width) * 4u;
    std::vector<std::uint8_t> out(m_pixels.size());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * row,
                    m_pixels.data() + static_cast<std::size_t>(m_height - 1 - y) * row, row);
    return out;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    // stb_image takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Check the size before decoding, so a tiny file cannot claim a huge allocation.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return false;
    // The final 4 asks for four channels whatever the file holds, so the result is w * h * 4 bytes
    // even for a grey or RGB image; channels receives the file's own count and is not used
    // further. Members are assigned only after this succeeds, which keeps the old image on
    // failure.
    stbi_uc* decoded = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!decoded) return false;
    m_width = w;
    m_height = h;
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
    m_pixels.assign(decoded, decoded + size);
    // The buffer belongs to stb_image and has to go back through its own free function, after the
    // copy into m_pixels.
    stbi_image_free(decoded);
    ++m_version;
    return true;
}

// Views the string's bytes without copying them. The explicit size matters because image data may
// contain zero bytes.
bool Texture2D::LoadImage(const std::string& bytes) {
    return LoadImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace Engine
