#pragma once
// An HTTP request (GET, HEAD or form POST) whose answer streams into a download handler.
// The transfer runs on the network thread; the handler's hooks, the result and the completion
// are all seen on the main thread, at the completion point of a frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object/Object.h"

namespace Engine {

class DownloadHandler;
class WebRequestAsyncOperation;
class WebTransfer;

class WebRequest : public Object {
    CORVANE_OBJECT(WebRequest, Object)
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
    using FormFields = std::vector<std::pair<std::string, std::string>>;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // GET and POST come with a DownloadHandlerBuffer; HEAD with no handler.
    static Ref<WebRequest> Get(std::string url);
    static Ref<WebRequest> Head(std::string url);
    // An application/x-www-form-urlencoded body of the fields in the given order.
    static Ref<WebRequest> Post(std::string url, const FormFields& fields);
    // The body Post sends: name=value pairs joined by "&", letters, digits and "*-._" kept, a
    // space as "+", every other byte as %XX.
    static std::string FormBody(const FormFields& fields);

    WebRequest() = default;
    WebRequest(std::string url, std::string method);
    ~WebRequest() override;

    const std::string& url() const { return m_url; }
    const std::string& method() const { return m_method; }

    // Before sending only (InvalidOperationException after); names must be non-empty and
    // neither may hold a line break (ArgumentException).
    void SetRequestHeader(std::string name, std::string value);
    // Whole-request time-out in seconds; 0 or less: none. Read when the request is sent.
    int timeout() const { return m_timeout; }
    void set_timeout(int seconds) { m_timeout = seconds; }

    const Ref<DownloadHandler>& downloadHandler() const { return m_handler; }
    void set_downloadHandler(Ref<DownloadHandler> handler);
    bool disposeDownloadHandlerOnDispose() const { return m_disposeHandlerOnDispose; }
    void set_disposeDownloadHandlerOnDispose(bool v) { m_disposeHandlerOnDispose = v; }

    // Starts the transfer and tracks it with the current runtime. Nothing is delivered
    // inside this call. Throws InvalidOperationException when sent twice or disposed.
    Ref<WebRequestAsyncOperation> SendWebRequest();

    bool isDone() const { return m_state == State::Done; }
    bool IsDone() const { return isDone(); }
    Result result() const { return m_result; }
    // The answer's HTTP status; 0 (no answer) until one arrives and after a connection
    // failure, a time-out or an abort.
    long responseCode() const { return m_responseCode; }
    // Empty on success.
    const std::string& error() const { return m_error; }
    // Bytes handed to the download handler so far.
    std::uint64_t downloadedBytes() const { return m_downloadedBytes; }
    float downloadProgress() const;

    // Case-insensitive; repeated headers are joined with ", "; empty when absent.
    std::string GetResponseHeader(const std::string& name) const;
    // In the order received.
    const Headers& responseHeaders() const { return m_responseHeaders; }

    // Stops a running transfer: the request is done with a connection error.
    void Abort();
    // Aborts a running transfer and releases the handler (disposing it when
    // disposeDownloadHandlerOnDispose). Safe to call more than once.
    void Dispose();

    // Main thread, each frame while tracked: hands received bytes to the handler and
    // finishes the request when the transfer has ended. True once done.
    bool Pump();

    // Diagnostics of the bound on bytes waiting between the network and the main thread.
    // The bound applies to requests sent after it is set.
    static std::size_t receiveBufferLimit();
    static void set_receiveBufferLimit(std::size_t bytes);
    // The most bytes that waited for this request's handler at once.
    std::size_t peakBufferedBytes() const;
    // The network side has finished (or the request is done); what it received may still
    // wait for the next frame.
    bool transferEnded() const;

    template <class R>
    static void Describe(R& r);

private:
    enum class State { Created, Sent, Done };

    void Fail(Result result, std::string error);
    void Finish(bool transportOk, const std::string& transportError);

    std::string m_url;
    std::string m_method = "GET";
    Headers m_requestHeaders;
    std::string m_body;
    int m_timeout = 0;
    Ref<DownloadHandler> m_handler;
    bool m_disposeHandlerOnDispose = true;

    State m_state = State::Created;
    bool m_disposed = false;
    Result m_result = Result::InProgress;
    long m_responseCode = 0;
    std::string m_statusLine;
    std::string m_error;
    Headers m_responseHeaders;
    std::uint64_t m_contentLength = 0;
    std::uint64_t m_downloadedBytes = 0;
    std::size_t m_peakBuffered = 0;
    std::shared_ptr<WebTransfer> m_transfer;
    std::vector<std::uint8_t> m_receiveBuffer;
};

} // namespace Engine
