/*
 * Turns float colours into bytes and blends byte colours channel by channel.
 */
#include "engine/math/Color32.h"

#include <cmath>

namespace Engine {
namespace {

std::uint8_t ToByte(float channel) {
    // NaN goes to 0 rather than through an undefined conversion.
    const float clamped = channel > 0.0f ? Mathf::Clamp01(channel) : 0.0f;
    // Rounds instead of truncating: 0.5 becomes 127.5 and then 128.
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

std::uint8_t LerpByte(std::uint8_t x, std::uint8_t y, float t) {
    return static_cast<std::uint8_t>(std::lround(x + (float(y) - float(x)) * t));
}

}  // namespace

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32 Color32::Lerp(const Color32& x, const Color32& y, float t) {
    // Without this clamp a blend could leave 0..255 and wrap in LerpByte's cast.
    t = Mathf::Clamp01(t);
    return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t),
            LerpByte(x.a, y.a, t)};
}

}  // namespace Engine
