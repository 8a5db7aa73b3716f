#include <gtest/gtest.h>

#include <string>

#include "engine/render/Texture2D.h"

namespace {

// A chunk: length, type, data, and a CRC the decoder does not check.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xff);
    return out + type + data + std::string(4, '\0');
}

} // namespace

// Found by fuzzing bundle payloads: an empty first IDAT chunk (legal PNG) made the decoder copy
// zero bytes into a buffer not allocated yet. Under the sanitizers that aborted the process.
TEST(Texture2DHardening, AnEmptyFirstImageDataChunkIsNoFault) {
    const std::string ihdr("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13);  // 1x1, 8-bit RGBA
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", "") + Chunk("IEND", "");
    Engine::Texture2D texture(2, 2);
    EXPECT_FALSE(texture.LoadImage(png));  // no image data at all
    EXPECT_EQ(texture.width(), 2);
}
