#include "assets/CacheOperate.h"

namespace Corvane::Service::Cache {

namespace {

// The routine keeps its own copy of the list, so the operate may go away while it runs.
Engine::Routine RunOptions(std::vector<std::shared_ptr<CacheOption>> options) {
    for (const auto& option : options) {
        if (!option) continue;
        option->Cache();
        co_yield option;
        co_yield Engine::WaitForEndOfFrame();
    }
}

} // namespace

Engine::Routine CacheOperate::Cache() {
    return RunOptions(options ? *options : std::vector<std::shared_ptr<CacheOption>>());
}

} // namespace Corvane::Service::Cache
