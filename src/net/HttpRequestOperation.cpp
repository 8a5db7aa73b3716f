/*
 * Runs a single HTTP request from sending to answer. Start stores the request with its two
 * callbacks and sends it; MoveNext is then polled until the request reports done, builds the
 * answer text from the body, the response code or a header, and hands it to whichever callback
 * applies. The static helpers build that text and hold no state. After MoveNext returns false,
 * Reset must run before the operation counts as idle again.
 */
#include "net/HttpRequestOperation.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/WebRequest.h"

namespace Corvane::Service::Net {

namespace {

// The command as a JSON string (quotes included): a name taken from a URL may hold quotes or
// backslashes, which would otherwise break the answer's JSON text.
std::string QuotedCommand(const std::string& command) {
    // The replace handler swaps invalid UTF-8 bytes for U+FFFD; the default strict handler would
    // throw out of the poll instead.
    return nlohmann::json(command).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

void HttpRequestOperation::Start(Engine::Ref<Engine::WebRequest> request, std::string command, Callback callback,
                                 Callback callback1, int timeoutSeconds) {
    m_command = std::move(command);
    m_request = std::move(request);
    m_callback = std::move(callback);
    m_callback1 = std::move(callback1);
    m_request->set_timeout(timeoutSeconds);
    m_request->SendWebRequest();
    // Cleared only once sending has not thrown, so until then MoveNext treats the operation as
    // idle.
    m_isdone = false;
}

bool HttpRequestOperation::MoveNext() {
    if (m_isdone || Engine::IsNull(m_request) || !m_request->isDone()) return true;

    // m_isdone stays false here, so until Reset runs a further MoveNext finds the null request and
    // simply returns true.
    Engine::Ref<Engine::WebRequest> request = std::move(m_request);
    Callback callback = std::move(m_callback);
    Callback callback1 = std::move(m_callback1);
    m_request = nullptr;
    m_callback = nullptr;
    m_callback1 = nullptr;

    std::string answer;
    bool answerCallback = false;
    bool lengthCallback = false;
    if (request->result() == Engine::WebRequest::Result::Success) {
        if (callback) {
            std::string body;
            if (auto buffer = std::dynamic_pointer_cast<Engine::DownloadHandlerBuffer>(request->downloadHandler()))
                body = buffer->text();
            answer = SuccessEnvelope(m_command, body);
            answerCallback = true;
        } else if (callback1) {
            answer = ParseLength(request->GetResponseHeader("Content-Length"));
            lengthCallback = true;
        }
    } else if (callback) {
        answer = FailureEnvelope(m_command, request->responseCode());
        answerCallback = true;
    }
    // The answer already holds its own copy of the body or header, so the request can be released
    // before a callback gets the chance to throw.
    request->Dispose();
    request.reset();

    if (answerCallback) callback(std::move(answer));
    if (lengthCallback) callback1(std::move(answer));
    return false;
}

void HttpRequestOperation::Reset() {
    if (!Engine::IsNull(m_request)) m_request->Dispose();
    m_request = nullptr;
    m_callback = nullptr;
    m_callback1 = nullptr;
    m_command.clear();
    m_isdone = true;
}

std::string HttpRequestOperation::SuccessEnvelope(const std::string& command, const std::string& body) {
    const std::string quoted = QuotedCommand(command);
    if (body.empty()) return "{\"cmd\": " + quoted + "}";
    // Looks past blanks for a closing brace: "{ }" moves next from 1 to 2 and gives {"cmd": "C" },
    // while {"a":1} stops at the quote and gives {"cmd": "C", "a":1}.
    std::size_t next = 1;
    while (next < body.size() && IsBlank(body[next])) ++next;
    const bool emptyObject = body[0] == '{' && next < body.size() && body[next] == '}';
    std::string out;
    out.reserve(body.size() + quoted.size() + 10);
    out += body[0];
    out += "\"cmd\": ";
    out += quoted;
    if (!emptyObject) out += ", ";
    out.append(body, 1, std::string::npos);
    return out;
}

std::string HttpRequestOperation::FailureEnvelope(const std::string& command, long responseCode) {
    return "{\"cmd\": " + QuotedCommand(command) + ", \"error\": " + std::to_string(responseCode) + "}";
}

std::string HttpRequestOperation::ParseLength(const std::string& header) {
    std::size_t begin = 0;
    std::size_t end = header.size();
    while (begin < end && IsBlank(header[begin])) ++begin;
    while (end > begin && IsBlank(header[end - 1])) --end;
    // from_chars takes a '-' itself but no '+'; one sign at most either way.
    if (begin < end && header[begin] == '+') {
        ++begin;
        // Without this test "+-5" would pass, because from_chars accepts the minus left after the
        // plus is skipped.
        if (begin < end && header[begin] == '-') return "";
    }
    if (begin == end) return "";
    std::int32_t value = 0;
    const char* last = header.data() + end;
    auto [ptr, ec] = std::from_chars(header.data() + begin, last, value);
    // Both tests are needed: 2147483648 sets ec as out of range, while "12ab" parses as 12 but
    // leaves ptr short of the end. Printing the number normalises it, so " +0042 " becomes "42".
    if (ec != std::errc() || ptr != last) return "";
    return std::to_string(value);
}

} // namespace Corvane::Service::Net
