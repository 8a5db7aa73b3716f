#pragma once
// Receives the body of a web request on the main thread, through three hooks: the announced
// content length (before any data), each chunk of data, and the end of the content.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/Object.h"

namespace Engine {

class DownloadHandler : public Object {
    CORVANE_OBJECT(DownloadHandler, Object)
public:
    // Hooks, called by the request at the completion point of a frame, in this order:
    // the length once (0 when the answer announces none), the data in chunks of at most
    // receiveBufferSize bytes, and, only when the request succeeds, the end of the content.
    virtual void ReceiveContentLengthHeader(std::uint64_t /*contentLength*/) {}
    // `count` valid bytes at `data`. False stops the transfer (a data processing error).
    virtual bool ReceiveData(const std::uint8_t* /*data*/, int /*count*/) { return true; }
    virtual void CompleteContent() {}
    // Releases what the handler holds; called when its request is disposed with
    // disposeDownloadHandlerOnDispose set.
    virtual void Dispose() {}

    // The status of the answer whose body is being delivered, known before the first hook:
    // a handler can tell a partial answer (206) from a full one, or an error page from content.
    long responseCode() const { return m_responseCode; }
    // False when the answer announced no length (chunked): the length hook then gets 0.
    bool contentLengthKnown() const { return m_contentLengthKnown; }
    // A header of that answer (case-insensitive; repeated ones joined with ", "; "" when absent):
    // lets a handler keep the answer's validator or check its Content-Range.
    std::string GetResponseHeader(const std::string& name) const;

    // The largest chunk a hook receives.
    static constexpr int receiveBufferSize = 204800;

    template <class R>
    static void Describe(R& r);

private:
    friend class WebRequest;
    long m_responseCode = 0;
    bool m_contentLengthKnown = true;
    std::vector<std::pair<std::string, std::string>> m_responseHeaders;
};

} // namespace Engine
