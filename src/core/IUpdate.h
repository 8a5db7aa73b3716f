#pragma once
// Something the service host updates once per frame.
namespace Corvane::Service {

class IUpdate {
public:
    virtual ~IUpdate() = default;
    virtual void Update() = 0;
};

} // namespace Corvane::Service
