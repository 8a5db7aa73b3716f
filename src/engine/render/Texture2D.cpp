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
    r.method("LoadImage", static_cast<bool (Texture2D::*)(const std::string&)>(&Texture2D::LoadImage));
}

CORVANE_DEFINE_TYPE(Texture2D, "Texture2D")

Texture2D::Texture2D(int width, int height) {
    if (width < 0 || height < 0) throw ArgumentException("texture size must not be negative");
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Check the size before decoding, so a tiny file cannot claim a huge allocation.
    if (!stbi_info_from_memory(data, length, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return false;
    stbi_uc* decoded = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!decoded) return false;
    m_width = w;
    m_height = h;
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
    m_pixels.assign(decoded, decoded + size);
    stbi_image_free(decoded);
    return true;
}

bool Texture2D::LoadImage(const std::string& bytes) {
    return LoadImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace Engine
