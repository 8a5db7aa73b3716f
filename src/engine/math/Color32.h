// RGBA colour with one byte per channel, as stored in textures and vertex
// data. Converts to and from Color by rounding to the nearest byte.
#pragma once

#include <cstdint>

#include "engine/math/Color.h"

namespace Engine {

struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Channels are clamped to 0..1 first.
    explicit Color32(const Color& c);
    explicit operator Color() const { return ToColor(); }
    constexpr Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    // Channel-wise interpolation, rounded; t clamped to [0, 1].
    static Color32 Lerp(const Color32& x, const Color32& y, float t);

    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace Engine
