/*
 * Encodes RGBA8 pixels to PNG bytes in memory with stb_image_write, and saves them by renaming a
 * finished temporary over the target. Encoding comes first, so mismatched sizes throw before
 * anything on disk is touched.
 */
#include "engine/render/ImageIO.h"

#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/base/Exceptions.h"

namespace Engine::Render {

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
    // Widening before the multiplication matters: 40000 x 40000 x 4 does not fit an int. A 2 x 3
    // image needs exactly 24 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw ArgumentException("the pixels do not match a " + std::to_string(width) + "x" +
                                std::to_string(height) + " RGBA image");
    std::vector<std::uint8_t> out;
    // Without captures the lambda converts to the plain function pointer stb takes, so the vector
    // travels through the context argument.
    auto append = [](void* context, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        v->insert(v->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &out, width, height, 4, rgba.data(), width * 4))
        throw InvalidOperationException("the image could not be encoded as PNG");
    return out;
}

void WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgba);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        // The inner block ends the stream's life, closing the file before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!out) throw IOException("cannot write " + path.string());
    }
    std::error_code ec;
    // The error_code overload does not throw, which leaves room to delete the temporary first.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw IOException("cannot write " + path.string());
    }
}

}  // namespace Engine::Render
