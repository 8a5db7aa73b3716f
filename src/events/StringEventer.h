#pragma once
// The event hub keyed by text.
#include <string>

#include "events/Eventer.h"

namespace Corvane {

using StringEventer = Eventer<std::string>;

} // namespace Corvane
