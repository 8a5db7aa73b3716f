#pragma once
// A colour as a function of 0..1: colour keys and alpha keys, each at most eight, blended
// linearly between keys (Blend) or held as steps (Fixed: a key's colour reaches back to the key
// before it). A new gradient is opaque white.
#include <array>
#include <utility>
#include <vector>

#include "engine/math/Color.h"

namespace Engine {

struct GradientColorKey {
    Color color = Color::white();  // the alpha channel plays no part
    float time = 0.0f;

    constexpr GradientColorKey() = default;
    constexpr GradientColorKey(const Color& color_, float time_) : color(color_), time(time_) {}
    friend constexpr bool operator==(const GradientColorKey&, const GradientColorKey&) = default;
};

struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;

    constexpr GradientAlphaKey() = default;
    constexpr GradientAlphaKey(float alpha_, float time_) : alpha(alpha_), time(time_) {}
    friend constexpr bool operator==(const GradientAlphaKey&, const GradientAlphaKey&) = default;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

inline constexpr std::array<std::pair<const char*, GradientMode>, 2> kGradientModeNames{{
    {"Blend", GradientMode::Blend},
    {"Fixed", GradientMode::Fixed},
}};
constexpr const auto& EnumNames(GradientMode) { return kGradientModeNames; }

class Gradient {
public:
    static constexpr int kMaxKeys = 8;

    Gradient();

    // Evaluated at `time` clamped to 0..1. Without colour keys the colour is white, without
    // alpha keys the alpha is 1.
    Color Evaluate(float time) const;

    std::vector<GradientColorKey> colorKeys() const { return {m_colorKeys.begin(), m_colorKeys.begin() + m_colorCount}; }
    // Sorted by time, times clamped to 0..1; more than eight keys throw ArgumentException.
    void set_colorKeys(const std::vector<GradientColorKey>& keys);
    std::vector<GradientAlphaKey> alphaKeys() const { return {m_alphaKeys.begin(), m_alphaKeys.begin() + m_alphaCount}; }
    void set_alphaKeys(const std::vector<GradientAlphaKey>& keys);
    // Both at once; nothing changes when either list is refused.
    void SetKeys(const std::vector<GradientColorKey>& colorKeys, const std::vector<GradientAlphaKey>& alphaKeys);

    GradientMode mode() const { return m_mode; }
    void set_mode(GradientMode mode) { m_mode = mode; }

    friend bool operator==(const Gradient& a, const Gradient& b) {
        return a.m_mode == b.m_mode && a.colorKeys() == b.colorKeys() && a.alphaKeys() == b.alphaKeys();
    }

private:
    // Fixed storage keeps the gradient a plain value (scripts hold it by value).
    std::array<GradientColorKey, kMaxKeys> m_colorKeys{};
    std::array<GradientAlphaKey, kMaxKeys> m_alphaKeys{};
    int m_colorCount = 0;
    int m_alphaCount = 0;
    GradientMode m_mode = GradientMode::Blend;
};

} // namespace Engine
