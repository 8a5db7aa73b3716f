#pragma once
// One step of a cache warm-up: Cache() starts the work, and routines wait on the option until
// it sets isDone.
#include <memory>

namespace Corvane::Service::Cache {

class CacheOption {
public:
    virtual ~CacheOption() = default;

    // True while the work is not finished.
    virtual bool keepWaiting() const { return !isDone(); }
    virtual bool isDone() const { return m_isDone; }
    virtual void set_isDone(bool value) { m_isDone = value; }
    // Starts the caching work; the option sets isDone when it is finished.
    virtual void Cache() = 0;

    // What routines wait on.
    bool IsDone() const { return isDone(); }

private:
    bool m_isDone = false;
};

} // namespace Corvane::Service::Cache
