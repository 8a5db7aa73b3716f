#pragma once
// A simple download: created with a URL it starts a GET at once; it tells the bytes received
// so far, the progress and when it is done, then holds the data or the error text.
// Disposing it cancels a transfer still running.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace Engine {

class DownloadHandlerBuffer;
class WebRequest;

class WWW : public Object {
    CORVANE_OBJECT(WWW, Object)
public:
    WWW() = default;  // an empty download that never starts (for the type's factory)
    explicit WWW(std::string url);
    ~WWW() override;

    const std::string& url() const { return m_url; }
    std::uint64_t bytesDownloaded() const;
    // 0 to 1; 1 once done.
    float progress() const;
    bool isDone() const;
    bool IsDone() const { return isDone(); }
    // The body received (also for an HTTP error answer); empty once disposed.
    const std::vector<std::uint8_t>& bytes() const;
    std::string text() const;
    // Empty unless the download failed.
    std::string error() const;
    // The underlying request, for its status and headers; null once disposed.
    const Ref<WebRequest>& webRequest() const { return m_request; }

    void Dispose();

    template <class R>
    static void Describe(R& r);

private:
    std::string m_url;
    Ref<WebRequest> m_request;
    Ref<DownloadHandlerBuffer> m_buffer;
};

} // namespace Engine
