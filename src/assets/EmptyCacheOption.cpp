/*
 * Cache() sets the done flag before it returns, so there is nothing left to wait for afterwards.
 */
#include "assets/EmptyCacheOption.h"

namespace Corvane::Service::Cache {

void EmptyCacheOption::Cache() { set_isDone(true); }

const std::shared_ptr<EmptyCacheOption>& EmptyCacheOption::instance() {
    static const std::shared_ptr<EmptyCacheOption> shared = std::make_shared<EmptyCacheOption>();
    return shared;
}

} // namespace Corvane::Service::Cache
