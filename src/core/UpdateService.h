#pragma once
// A placeholder service for module updates; nothing creates it and its check never answers.
#include <functional>
#include <string>

#include "core/IService.h"

namespace Corvane::Service {

class UpdateService : public IService {
public:
    std::string servicename() const override { return "UpdateService"; }
    // Does nothing and never calls callback.
    static void CheckUpdate(const std::string& module, const std::function<void()>& callback);
};

} // namespace Corvane::Service
