#pragma once
// When a bundle of the package's bundle list is meant to be present; carried along with the
// list, not acted upon.
#include <cstdint>

namespace Corvane::Service {

enum class ResType : std::int32_t { InApp = 0, DownLoadBeforeStart = 1, DownLoadBackGround = 2 };

} // namespace Corvane::Service
