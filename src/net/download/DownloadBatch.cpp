/*
 * Treats a group of download requests as one unit. AddRequest builds the expected totals, and
 * repeated Step calls poll the requests, move the state from Wait through Downloading to Done and
 * pass progress to DownloadService.
 */
#include "net/download/DownloadBatch.h"

#include <algorithm>

#include "engine/reflect/TypeBuilder.h"
#include "net/download/DownloadService.h"

namespace Corvane::Service::Download {

template <class R>
void DownloadBatch::Describe(R& r) {
    r.property("size", &DownloadBatch::size);
    r.property("downloadedBytes", &DownloadBatch::downloadedBytes);
    r.property("count", &DownloadBatch::count);
    r.property("downloadedCount", &DownloadBatch::downloadedCount);
    r.property("state", &DownloadBatch::state);
    r.method("AddRequest", &DownloadBatch::AddRequest);
}

CORVANE_DEFINE_TYPE(DownloadBatch, "DownloadBatch")

void DownloadBatch::AddRequest(const Engine::Ref<DownloadRequest>& request) {
    m_requests.push_back(request);
    ++m_count;
    // Read once, so the total does not follow later changes of the request's size.
    m_size += request->size();
}

State DownloadBatch::Step() {
    switch (m_state) {
    case State::Wait:
        // One started request is enough; counting begins with the next Step. An empty batch stays
        // in Wait.
        if (std::any_of(m_requests.begin(), m_requests.end(),
                        [](const auto& r) { return r->state() != State::Wait; }))
            m_state = State::Downloading;
        break;
    case State::Downloading: {
        // Recounted from zero each Step, so no request is added twice.
        std::int32_t succeeded = 0;
        std::int64_t bytes = 0;
        for (const auto& r : m_requests) {
            if (r->state() == State::Success) ++succeeded;
            if (r->downloadHandler()) bytes += r->downloadHandler()->downloadLength();
        }
        m_downloadedCount = succeeded;
        m_downloadedBytes = bytes;
        if (m_downloadedCount == m_count) {
            // Drops the batch's references; the totals are kept in members, so the calls below
            // still report, say, 3 of 3, one last time.
            m_requests.clear();
            m_state = State::Done;
        }
        DownloadService::CallBatchCount(name(), m_count, m_downloadedCount);
        DownloadService::CallBatchBytes(name(), m_size, m_downloadedBytes);
        break;
    }
    default:
        break;
    }
    return m_state;
}

} // namespace Corvane::Service::Download
