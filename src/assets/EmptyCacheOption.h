#pragma once
// A cache step with nothing to do: done as soon as it is started.
#include <memory>

#include "assets/CacheOption.h"

namespace Corvane::Service::Cache {

class EmptyCacheOption : public CacheOption {
public:
    void Cache() override;

    // One shared option; once it has run it stays done.
    static const std::shared_ptr<EmptyCacheOption>& instance();
};

} // namespace Corvane::Service::Cache
