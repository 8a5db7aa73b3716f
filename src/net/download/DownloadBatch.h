#pragma once
// A named group of download requests whose progress the download service reports each frame,
// by count and by bytes, until all of them have succeeded.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/object/Object.h"
#include "net/download/DownloadRequest.h"
#include "net/download/State.h"

namespace Corvane::Service::Download {

class DownloadBatch : public Engine::Object {
    CORVANE_OBJECT(DownloadBatch, Engine::Object)
public:
    DownloadBatch() = default;
    explicit DownloadBatch(std::string name) : Engine::Object(std::move(name)) {}

    const std::vector<Engine::Ref<DownloadRequest>>& requests() const { return m_requests; }
    std::int64_t size() const { return m_size; }
    std::int64_t downloadedBytes() const { return m_downloadedBytes; }
    std::int32_t count() const { return m_count; }
    std::int32_t downloadedCount() const { return m_downloadedCount; }
    // name() / set_name() come from Engine::Object.
    State state() const { return m_state; }

    void AddRequest(const Engine::Ref<DownloadRequest>& request);
    // One frame of observation: Wait until a request has started, then Downloading with the
    // counts recomputed and both batch events raised, Done once every request has succeeded.
    State Step();

    template <class R>
    static void Describe(R& r);

private:
    std::vector<Engine::Ref<DownloadRequest>> m_requests;
    std::int64_t m_size = 0;
    std::int64_t m_downloadedBytes = 0;
    std::int32_t m_count = 0;
    std::int32_t m_downloadedCount = 0;
    State m_state = State::Wait;
};

} // namespace Corvane::Service::Download
