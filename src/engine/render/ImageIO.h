#pragma once
// PNG output for screenshots, captures and golden images.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Engine::Render {

// RGBA8 pixels, rows from the top. Throws ArgumentException when the sizes do not match.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
// Writes through a temporary beside the target; throws IOException when it cannot.
void WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace Engine::Render
