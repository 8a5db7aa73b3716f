/*
 * Carries an HTTP request through the states Created, Sent and Done on the main thread while a
 * shared WebTransfer collects the answer on the network thread. Headers and handler are settled
 * before SendWebRequest, which copies the request's data into the transfer and starts it. Pump
 * then runs each frame and passes on the head, the body bytes and the outcome, in that order. Done
 * is set only in Finish and Fail, and both let go of the transfer.
 */
#include "engine/net/WebRequest.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>

#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/net/DownloadHandler.h"
#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/NetworkThread.h"
#include "engine/net/WebRequestAsyncOperation.h"
#include "engine/net/WebTransfer.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

template <class R>
void WebRequest::Describe(R& r) {
    r.method("Get", &WebRequest::Get);
    r.method("Head", &WebRequest::Head);
    r.method("SetRequestHeader", &WebRequest::SetRequestHeader);
    r.method("GetResponseHeader", &WebRequest::GetResponseHeader);
    r.method("Abort", &WebRequest::Abort);
    r.method("Dispose", &WebRequest::Dispose);
    r.property("url", &WebRequest::url);
    r.property("method", &WebRequest::method);
    r.property("timeout", &WebRequest::timeout, &WebRequest::set_timeout);
    r.property("downloadHandler", &WebRequest::downloadHandler, &WebRequest::set_downloadHandler);
    r.property("disposeDownloadHandlerOnDispose", &WebRequest::disposeDownloadHandlerOnDispose,
               &WebRequest::set_disposeDownloadHandlerOnDispose);
    r.property("isDone", &WebRequest::isDone);
    r.property("result", &WebRequest::result);
    r.property("responseCode", &WebRequest::responseCode);
    r.property("error", &WebRequest::error);
    r.property("downloadedBytes", &WebRequest::downloadedBytes);
    r.property("downloadProgress", &WebRequest::downloadProgress);
}

CORVANE_DEFINE_TYPE(WebRequest, "WebRequest")

namespace {

// 4 MiB, or 4194304 bytes.
constexpr std::size_t kDefaultBufferLimit = 4u * 1024u * 1024u;
// Relaxed access is enough because no other data is published through this value.
std::atomic<std::size_t> g_bufferLimit{kDefaultBufferLimit};

// The application/x-www-form-urlencoded form of one name or value: letters, digits and
// "*-._" stay, a space becomes "+", every other byte is percent-encoded.
void AppendFormEscaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // The high four bits pick the first digit and the low four the second: "&" is 0x26 and
            // becomes "%26", so "a b&c" turns into "a+b%26c".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

WebRequest::WebRequest(std::string url, std::string method) : m_url(std::move(url)), m_method(std::move(method)) {}

WebRequest::~WebRequest() { Dispose(); }

Ref<WebRequest> WebRequest::Get(std::string url) {
    auto request = New<WebRequest>(std::move(url), "GET");
    request->m_handler = New<DownloadHandlerBuffer>();
    return request;
}

Ref<WebRequest> WebRequest::Head(std::string url) { return New<WebRequest>(std::move(url), "HEAD"); }

// Escaping turns "&" and "=" inside names and values into %26 and %3D, so the bare ones are always
// separators. No fields give an empty body.
std::string WebRequest::FormBody(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        AppendFormEscaped(body, name);
        body += '=';
        AppendFormEscaped(body, value);
    }
    return body;
}

Ref<WebRequest> WebRequest::Post(std::string url, const FormFields& fields) {
    auto request = New<WebRequest>(std::move(url), "POST");
    request->m_body = FormBody(fields);
    request->m_requestHeaders.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request->m_handler = New<DownloadHandlerBuffer>();
    return request;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (m_state != State::Created || m_disposed)
        throw InvalidOperationException("request headers cannot be set once the request is sent");
    // A colon ends the name in a header line and a line break ends the line itself, so either one
    // would change what is sent.
    if (name.empty() || HasLineBreak(name) || name.find(':') != std::string::npos)
        throw ArgumentException("invalid request header name '" + name + "'");
    if (HasLineBreak(value)) throw ArgumentException("invalid value for request header '" + name + "'");
    // A name already present, in any letter case, keeps its place and spelling and only gets the
    // new value. Setting "content-type" on a form post therefore replaces the default entry
    // instead of adding a second one.
    for (auto& [n, v] : m_requestHeaders) {
        if (Ascii::EqualsIgnoreCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    m_requestHeaders.emplace_back(std::move(name), std::move(value));
}

void WebRequest::set_downloadHandler(Ref<DownloadHandler> handler) {
    if (m_state != State::Created || m_disposed)
        throw InvalidOperationException("the download handler cannot be changed once the request is sent");
    m_handler = std::move(handler);
}

Ref<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    // Disposing a request that was never sent leaves it in Created, so the state check alone would
    // let it through.
    if (m_disposed) throw InvalidOperationException("the web request was disposed");
    if (m_state != State::Created) throw InvalidOperationException("the web request was already sent");
    Runtime& runtime = Runtime::Current();
    // The transfer gets its own copies, so the network thread does not read this object's members.
    WebTransfer::Config config;
    config.url = m_url;
    config.method = m_method;
    config.headers = m_requestHeaders;
    config.body = m_body;
    // Seconds become milliseconds: 30 gives 30000, while 0 and negative values give 0.
    config.timeoutMs = m_timeout > 0 ? static_cast<long>(m_timeout) * 1000L : 0L;
    config.bufferLimit = g_bufferLimit.load(std::memory_order_relaxed);
    m_transfer = std::make_shared<WebTransfer>(std::move(config));
    m_state = State::Sent;
    // The operation holds a reference to this request, so the request lives at least as long as
    // its operation.
    auto operation = std::make_shared<WebRequestAsyncOperation>(SelfRef<WebRequest>());
    runtime.Track(operation);
    NetworkThread::Start(m_transfer);
    return operation;
}

float WebRequest::downloadProgress() const {
    if (m_state == State::Done) return 1.0f;
    // A length of 0 covers both a head that has not come yet and a length reported as 0, and
    // avoids the division. With a length, 512 of 2048 bytes gives 0.25, and the cap holds the
    // result at 1 if more bytes arrive than were announced.
    if (m_contentLength == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_downloadedBytes) /
                                             static_cast<double>(m_contentLength)));
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
    return FindHttpHeader(m_responseHeaders, name);
}

// Handler hooks run inside this call and may abort or dispose the request, so the state is checked
// again after each hook before going on.
bool WebRequest::Pump() {
    if (m_state == State::Done) return true;
    if (m_state != State::Sent) return false;
    // A hook may dispose this request, which drops these members.
    std::shared_ptr<WebTransfer> transfer = m_transfer;
    Ref<DownloadHandler> handler = m_handler;
    try {
        // Read the amount first: any bytes counted here came after the response head, so
        // the length reaches the handler before the first chunk. Bytes arriving while this
        // frame drains wait for the next one, so a fast network cannot hold the frame.
        std::size_t budget = transfer->buffered();
        if (auto response = transfer->TakeResponse()) {
            m_responseCode = response->status;
            m_statusLine = std::move(response->statusLine);
            m_responseHeaders = std::move(response->headers);
            m_contentLength = response->contentLength;
            // The handler's own fields are filled before the hook runs, so the hook can already
            // read the status and headers.
            if (handler) {
                handler->m_responseCode = m_responseCode;
                handler->m_contentLengthKnown = response->contentLengthKnown;
                handler->m_responseHeaders = m_responseHeaders;
                handler->ReceiveContentLengthHeader(m_contentLength);
            }
            if (m_state != State::Sent) return true;
        }
        while (budget > 0) {
            if (m_receiveBuffer.empty()) m_receiveBuffer.resize(DownloadHandler::receiveBufferSize);
            // Each pass takes at most what is left of the budget. With a budget of 10 and a
            // receive buffer of 4, the passes take 4, 4 and 2 bytes.
            const std::size_t n = transfer->Take(m_receiveBuffer.data(), std::min(budget, m_receiveBuffer.size()));
            if (n == 0) break;
            budget -= n;
            m_downloadedBytes += n;
            if (handler && !handler->ReceiveData(m_receiveBuffer.data(), static_cast<int>(n))) {
                // A hook that aborted or disposed the request has already set its result, which a
                // refusal must not overwrite.
                if (m_state == State::Sent) {
                    NetworkThread::Cancel(transfer);
                    Fail(Result::DataProcessingError, "The download handler refused the data");
                }
                return true;
            }
            if (m_state != State::Sent) return true;
        }
        // Asked after draining, because a paused transfer resumes only once no more than half of
        // its bound is still waiting.
        if (transfer->ShouldResume()) NetworkThread::Resume(transfer);
        // The outcome is withheld while bytes are still buffered, so data that arrived during the
        // drain moves the completion to a later frame.
        if (auto outcome = transfer->TakeOutcome()) Finish(outcome->ok, outcome->error);
    } catch (const std::exception& e) {
        // An exception from a hook ends this request with its message as the error instead of
        // reaching the caller.
        Debug::LogException(e);
        if (m_state == State::Sent) {
            NetworkThread::Cancel(transfer);
            Fail(Result::DataProcessingError, e.what());
        }
    }
    return m_state == State::Done;
}

void WebRequest::Finish(bool transportOk, const std::string& transportError) {
    if (!transportOk) {
        Fail(Result::ConnectionError, transportError);
        return;
    }
    if (m_responseCode >= 400) {
        // An answer without a status line still gets a text, such as "HTTP error 404".
        Fail(Result::ProtocolError,
             m_statusLine.empty() ? "HTTP error " + std::to_string(m_responseCode) : m_statusLine);
        return;
    }
    // The end of the content is reported for successful answers only: an error page is
    // not the content a handler was waiting for.
    Ref<DownloadHandler> handler = m_handler;
    if (handler) handler->CompleteContent();
    // CompleteContent may have aborted or disposed the request. Its result then stands, and
    // m_transfer is already null, so the lines below must not run.
    if (m_state != State::Sent) return;
    m_result = Result::Success;
    m_error.clear();
    m_peakBuffered = m_transfer->peakBuffered();
    m_transfer.reset();
    m_state = State::Done;
}

// A connection failure clears the status, so a request aborted after a 200 head reports 0; the
// other failures keep it. The peak is saved before the transfer is released, since
// peakBufferedBytes falls back to the saved value.
void WebRequest::Fail(Result result, std::string error) {
    m_result = result;
    m_error = std::move(error);
    if (result == Result::ConnectionError) m_responseCode = 0;
    if (m_transfer) m_peakBuffered = m_transfer->peakBuffered();
    m_transfer.reset();
    m_state = State::Done;
}

void WebRequest::Abort() {
    // Before sending this does nothing and the request can still be sent; after completion the
    // result stays as it was.
    if (m_state != State::Sent) return;
    // Cancel comes first because Fail resets m_transfer.
    NetworkThread::Cancel(m_transfer);
    Fail(Result::ConnectionError, "Request aborted");
}

void WebRequest::Dispose() {
    if (m_disposed) return;
    // Set before any other work, so a nested call from the handler's Dispose returns at once.
    m_disposed = true;
    Abort();
    // The member gives up the handler whether or not it is disposed; with the flag off, other
    // holders can go on using it.
    if (Ref<DownloadHandler> handler = std::move(m_handler); handler && m_disposeHandlerOnDispose) {
        // The destructor calls this method too, so an exception from the handler is logged here
        // and not passed on.
        try {
            handler->Dispose();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
    m_receiveBuffer = {};
}

std::size_t WebRequest::receiveBufferLimit() { return g_bufferLimit.load(std::memory_order_relaxed); }

void WebRequest::set_receiveBufferLimit(std::size_t bytes) {
    // A sent transfer keeps the bound copied into its config.
    if (bytes == 0) throw ArgumentException("the receive buffer limit must be positive");
    g_bufferLimit.store(bytes, std::memory_order_relaxed);
}

std::size_t WebRequest::peakBufferedBytes() const {
    return m_transfer ? m_transfer->peakBuffered() : m_peakBuffered;
}

// A request not yet sent has no transfer and reports false.
bool WebRequest::transferEnded() const { return m_state == State::Done || (m_transfer && m_transfer->ended()); }

} // namespace Engine
