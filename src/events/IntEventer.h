#pragma once
// The event hub keyed by 32-bit integers.
#include <cstdint>

#include "events/Eventer.h"

namespace Corvane {

using IntEventer = Eventer<std::int32_t>;

} // namespace Corvane
