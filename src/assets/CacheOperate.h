#pragma once
// A sequence of cache steps run one after another by one routine.
#include <memory>
#include <optional>
#include <vector>

#include "assets/CacheOption.h"
#include "engine/runtime/Routine.h"

namespace Corvane::Service::Cache {

class CacheOperate {
public:
    using Options = std::optional<std::vector<std::shared_ptr<CacheOption>>>;

    CacheOperate() = default;
    explicit CacheOperate(Options options) : options(std::move(options)) {}

    // Starts each option in turn, waits until it is done and then for the end of that frame.
    // Ends at once without options. A missing (null) option is passed over.
    Engine::Routine Cache();

    Options options;
};

} // namespace Corvane::Service::Cache
