#pragma once
// What every framework service tells about itself: its name.
#include <string>

namespace Corvane::Service {

class IService {
public:
    virtual ~IService() = default;
    virtual std::string servicename() const = 0;
};

} // namespace Corvane::Service
