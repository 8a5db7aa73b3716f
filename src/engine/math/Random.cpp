/*
 * Draws integers and floats from one process-wide generator state. Both Range overloads and value
 * end in NextUInt, the one place that advances the state, so the order of draws decides which
 * numbers a caller gets. If InitState has not run, the first draw seeds the state from
 * std::random_device.
 */
#include "engine/math/Random.h"

#include <random>

namespace Engine {

namespace {

struct State {
    std::uint32_t x = 0, y = 0, z = 0, w = 0;
    bool seeded = false;
};

State& TheState() {
    static State state;
    return state;
}

void Seed(State& s, std::uint32_t seed) {
    constexpr std::uint32_t kMultiplier = 1812433253u;
    s.x = seed;
    // The added 1 keeps the state from being all zero, which the step in NextUInt could never
    // leave: seed 0 gives y = 1.
    s.y = s.x * kMultiplier + 1u;
    s.z = s.y * kMultiplier + 1u;
    s.w = s.z * kMultiplier + 1u;
    s.seeded = true;
}

} // namespace

void Random::InitState(int seed) { Seed(TheState(), static_cast<std::uint32_t>(seed)); }

std::uint32_t Random::NextUInt() {
    State& s = TheState();
    if (!s.seeded) Seed(s, std::random_device{}());
    const std::uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

float Random::value() {
    constexpr std::uint32_t kMask = 0x7FFFFFu;  // 2^23 - 1: every step is exact in a float
    return static_cast<float>(NextUInt() & kMask) / static_cast<float>(kMask);
}

int Random::Range(int min, int maxExclusive) {
    // An empty range returns before drawing, so the stream does not advance.
    if (maxExclusive <= min) return min;
    // Width up to 2^32 - 1; the high word of word * width is a near-uniform pick from [0, width).
    const auto width = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // For Range(0, 10) and the word 2^31 this is (2^31 * 10) >> 32 = 5.
    const std::uint64_t pick = (static_cast<std::uint64_t>(NextUInt()) * width) >> 32;
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(pick));
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

} // namespace Engine
