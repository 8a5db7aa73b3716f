#pragma once
// The host's random generator: one process-wide xorshift128 stream for game chance (not for
// cryptography). Seeded by InitState, or from std::random_device on first use. Main thread only.
#include <cstdint>

namespace Engine {

// Algorithm (fixed, so a seed always gives the same sequence):
//   seeding:  x = seed, y = x * 1812433253 + 1, z = y * 1812433253 + 1, w = z * 1812433253 + 1
//   step:     t = x ^ (x << 11); x = y; y = z; z = w; w = w ^ (w >> 19) ^ t ^ (t >> 8); yield w
// All arithmetic is on unsigned 32-bit words.
class Random {
public:
    Random() = delete;

    // Restarts the stream from a seed; the same seed gives the same draws.
    static void InitState(int seed);

    // Uniform in [0, 1], both ends included (23 bits of resolution).
    static float value();

    // Uniform integer in [min, maxExclusive); min itself when maxExclusive <= min.
    static int Range(int min, int maxExclusive);

    // Uniform in [min, max], both ends included.
    static float Range(float min, float max);

    // The next raw 32-bit word of the stream.
    static std::uint32_t NextUInt();
};

} // namespace Engine
