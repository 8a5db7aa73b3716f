#pragma once
// The event hub keyed by values of any enumeration type (see EnumKey).
#include "events/EnumKey.h"
#include "events/Eventer.h"

namespace Corvane {

using EnumEventer = Eventer<EnumKey>;

} // namespace Corvane
