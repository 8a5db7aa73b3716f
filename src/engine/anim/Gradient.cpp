/*
 * Stores colour and alpha keys in two independent sorted lists and samples them into one colour.
 * The setters pass their input through Sorted, which clamps, orders and limits the keys; Sample
 * relies on that order. Evaluate looks up colour and alpha separately at the same time, so the two
 * lists need not share key times or counts.
 */
#include "engine/anim/Gradient.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Exceptions.h"

namespace Engine {

namespace {

// NaN becomes 0, since std::clamp would let it through and it would break the ordering the sort
// needs.
float Clamp01(float t) { return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f); }

template <class Key>
std::vector<Key> Sorted(const std::vector<Key>& keys, const char* what) {
    if (keys.size() > static_cast<std::size_t>(Gradient::kMaxKeys))
        throw ArgumentException(std::string("a gradient has at most 8 ") + what + " keys, not " +
                                std::to_string(keys.size()));
    std::vector<Key> out = keys;
    for (Key& k : out) k.time = Clamp01(k.time);
    std::stable_sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return out;
}

// The two keys around t and how far t lies between them; Fixed takes the first key at or after t.
template <class Key, class Value, class Lerp>
Value Sample(const Key* keys, int count, float t, GradientMode mode, Value fallback, Value (*get)(const Key&), Lerp lerp) {
    // For keys at 0.2 and 0.6 and t = 0.3, Blend mixes them by (0.3 - 0.2) / 0.4 = 0.25, while
    // Fixed returns the key at 0.6. Outside the keys the nearest end holds. Two keys at one time
    // make a hard step: the first applies at that time, the second just after it.
    if (count == 0) return fallback;
    if (t <= keys[0].time) return get(keys[0]);
    for (int i = 1; i < count; ++i) {
        const Key& b = keys[i];
        if (t > b.time) continue;
        if (mode == GradientMode::Fixed) return get(b);
        const Key& a = keys[i - 1];
        const float span = b.time - a.time;
        return span > 0.0f ? lerp(get(a), get(b), (t - a.time) / span) : get(b);
    }
    return get(keys[count - 1]);
}

Color ColorOf(const GradientColorKey& k) { return k.color; }
float AlphaOf(const GradientAlphaKey& k) { return k.alpha; }

} // namespace

Gradient::Gradient() {
    SetKeys({{Color::white(), 0.0f}, {Color::white(), 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}});
}

Color Gradient::Evaluate(float time) const {
    const float t = Clamp01(time);
    Color c = Sample(m_colorKeys.data(), m_colorCount, t, m_mode, Color::white(), &ColorOf,
                     [](const Color& a, const Color& b, float s) { return Color::LerpUnclamped(a, b, s); });
    // Replaces whatever alpha the colour keys carried.
    c.a = Sample(m_alphaKeys.data(), m_alphaCount, t, m_mode, 1.0f, &AlphaOf,
                 [](float a, float b, float s) { return a + (b - a) * s; });
    return c;
}

void Gradient::set_colorKeys(const std::vector<GradientColorKey>& keys) {
    const auto sorted = Sorted(keys, "colour");
    // Sorted has already refused more than kMaxKeys, so the copy fits. Older entries past the new
    // count remain in the array but are not read.
    std::copy(sorted.begin(), sorted.end(), m_colorKeys.begin());
    m_colorCount = static_cast<int>(sorted.size());
}

void Gradient::set_alphaKeys(const std::vector<GradientAlphaKey>& keys) {
    const auto sorted = Sorted(keys, "alpha");
    std::copy(sorted.begin(), sorted.end(), m_alphaKeys.begin());
    m_alphaCount = static_cast<int>(sorted.size());
}

void Gradient::SetKeys(const std::vector<GradientColorKey>& colorKeys, const std::vector<GradientAlphaKey>& alphaKeys) {
    // These calls only check sizes and their results are dropped. Nine alpha keys therefore throw
    // before the colour keys are touched.
    Sorted(colorKeys, "colour");
    Sorted(alphaKeys, "alpha");
    set_colorKeys(colorKeys);
    set_alphaKeys(alphaKeys);
}

} // namespace Engine
