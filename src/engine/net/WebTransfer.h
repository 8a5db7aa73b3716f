#pragma once
// The state one transfer shares between its request (main thread) and the network thread:
// the received bytes waiting for the main thread (bounded), the final response head, and
// the outcome. Every member is safe to call from either side; the comments say which side
// calls what.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of a header by name, case-insensitively; repeated headers are joined with ", ";
// empty when absent.
std::string FindHttpHeader(const HttpHeaders& headers, std::string_view name);

class WebTransfer {
public:
    struct Config {
        std::string url;
        std::string method;  // "GET", "HEAD" or "POST"
        HttpHeaders headers;
        std::string body;          // sent for POST
        long timeoutMs = 0;        // 0: none
        std::size_t bufferLimit = 0;
    };

    // The head of the final answer (after redirects and interim answers).
    struct Response {
        long status = 0;
        std::string statusLine;  // "HTTP/1.1 404 Not Found"
        HttpHeaders headers;
        std::uint64_t contentLength = 0;  // 0 when the answer does not announce one
        bool contentLengthKnown = false;
    };

    struct Outcome {
        bool ok = false;        // the transport finished without an error
        std::string error;      // why it did not
    };

    explicit WebTransfer(Config config) : m_config(std::move(config)) {}

    const Config& config() const { return m_config; }

    // Network thread --------------------------------------------------------
    // Keeps the bytes for the main thread; false when they would go over the bound (the
    // transfer then pauses until the main thread has drained and asked for a resume).
    bool Offer(const std::uint8_t* data, std::size_t count);
    void SetResponse(Response response);
    void Finish(Outcome outcome);
    // Called when the network thread resumes the transfer.
    void ClearPause();

    // Main thread -------------------------------------------------------------
    // The response head, once, as soon as it is final.
    std::optional<Response> TakeResponse();
    // Moves up to `max` buffered bytes into `out`; returns how many.
    std::size_t Take(std::uint8_t* out, std::size_t max);
    std::size_t buffered() const;
    // True once (per pause) when the transfer is paused and its buffer has room again:
    // the caller then asks the network thread to resume it.
    bool ShouldResume();
    // The outcome once the transfer has ended and every byte has been taken.
    std::optional<Outcome> TakeOutcome();

    // The transfer has ended on the network thread (bytes may still wait for the main thread).
    bool ended() const;
    // The most bytes ever waiting in the buffer at once.
    std::size_t peakBuffered() const { return m_peak.load(std::memory_order_relaxed); }

private:
    const Config m_config;
    mutable std::mutex m_mutex;
    std::deque<std::vector<std::uint8_t>> m_chunks;
    std::size_t m_frontOffset = 0;
    std::size_t m_buffered = 0;
    bool m_paused = false;
    bool m_resumeAsked = false;
    std::optional<Response> m_response;
    bool m_responseTaken = false;
    std::optional<Outcome> m_outcome;
    std::atomic<std::size_t> m_peak{0};
};

} // namespace Engine
