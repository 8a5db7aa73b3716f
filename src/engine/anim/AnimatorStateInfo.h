#pragma once
// What an animator is playing: the state (by name hash), how far through it is, how long it is.
#include <cstdint>
#include <string_view>

namespace Engine {

// The stable 32-bit hash animators name states by (FNV-1a of the name's bytes).
constexpr int StateNameHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

// The layer's name in full paths ("Base Layer.Idle").
inline constexpr std::string_view kBaseLayerName = "Base Layer";

struct AnimatorStateInfo {
    int shortNameHash = 0;   // of the state's name
    int fullPathHash = 0;    // of "Base Layer." and the name
    float normalizedTime = 0.0f;  // played time / length: its whole part counts the loops
    float length = 0.0f;     // seconds of the state's clip at speed 1
    float speed = 0.0f;      // the state's own speed
    bool loop = false;       // the clip loops

    // The state's name, alone or after "Base Layer.".
    bool IsName(std::string_view name) const {
        const int h = StateNameHash(name);
        return h == shortNameHash || h == fullPathHash;
    }
};

} // namespace Engine
