#pragma once
// What a curve or a clip does with a time outside its keys: hold the end (Clamp, also named
// Once; Default and ClampForever behave the same for curves), start again (Loop), or run back and
// forth (PingPong). The numbers are those content tools write.
#include <array>
#include <utility>

namespace Engine {

enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

// Names in documents; Clamp is written for the value Once shares with it.
inline constexpr std::array<std::pair<const char*, WrapMode>, 6> kWrapModeNames{{
    {"Clamp", WrapMode::Clamp},
    {"Once", WrapMode::Once},
    {"Default", WrapMode::Default},
    {"Loop", WrapMode::Loop},
    {"PingPong", WrapMode::PingPong},
    {"ClampForever", WrapMode::ClampForever},
}};
constexpr const auto& EnumNames(WrapMode) { return kWrapModeNames; }

} // namespace Engine
