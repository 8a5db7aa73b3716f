/*
 * Gives the update check an empty body that ignores both arguments.
 */
#include "core/UpdateService.h"

namespace Corvane::Service {

void UpdateService::CheckUpdate(const std::string&, const std::function<void()>&) {}

} // namespace Corvane::Service
