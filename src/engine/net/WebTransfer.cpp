#include "engine/net/WebTransfer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/Ascii.h"

namespace Engine {

std::string FindHttpHeader(const HttpHeaders& headers, std::string_view name) {
    std::string value;
    bool found = false;
    for (const auto& [n, v] : headers) {
        if (!Ascii::EqualsIgnoreCase(n, name)) continue;
        if (found) value += ", ";
        value += v;
        found = true;
    }
    return value;
}

bool WebTransfer::Offer(const std::uint8_t* data, std::size_t count) {
    std::lock_guard lock(m_mutex);
    // An empty buffer always takes a chunk, so a chunk larger than the bound cannot stall.
    if (m_buffered > 0 && m_buffered + count > m_config.bufferLimit) {
        m_paused = true;
        return false;
    }
    m_chunks.emplace_back(data, data + count);
    m_buffered += count;
    if (m_buffered > m_peak.load(std::memory_order_relaxed)) m_peak.store(m_buffered, std::memory_order_relaxed);
    return true;
}

void WebTransfer::SetResponse(Response response) {
    std::lock_guard lock(m_mutex);
    if (!m_response) m_response = std::move(response);
}

void WebTransfer::Finish(Outcome outcome) {
    std::lock_guard lock(m_mutex);
    if (!m_outcome) m_outcome = std::move(outcome);
}

void WebTransfer::ClearPause() {
    std::lock_guard lock(m_mutex);
    m_paused = false;
    m_resumeAsked = false;
}

std::optional<WebTransfer::Response> WebTransfer::TakeResponse() {
    std::lock_guard lock(m_mutex);
    if (!m_response || m_responseTaken) return std::nullopt;
    m_responseTaken = true;
    return std::move(m_response);
}

std::size_t WebTransfer::Take(std::uint8_t* out, std::size_t max) {
    std::lock_guard lock(m_mutex);
    std::size_t taken = 0;
    while (taken < max && !m_chunks.empty()) {
        auto& front = m_chunks.front();
        std::size_t n = std::min(max - taken, front.size() - m_frontOffset);
        std::memcpy(out + taken, front.data() + m_frontOffset, n);
        taken += n;
        m_frontOffset += n;
        if (m_frontOffset == front.size()) {
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_buffered -= taken;
    return taken;
}

std::size_t WebTransfer::buffered() const {
    std::lock_guard lock(m_mutex);
    return m_buffered;
}

bool WebTransfer::ShouldResume() {
    std::lock_guard lock(m_mutex);
    if (!m_paused || m_resumeAsked || m_outcome) return false;
    // Resume only with room for a good part of the bound, so a slow consumer does not
    // make the transfer pause and resume on every chunk.
    if (m_buffered > m_config.bufferLimit / 2) return false;
    m_resumeAsked = true;
    return true;
}

bool WebTransfer::ended() const {
    std::lock_guard lock(m_mutex);
    return m_outcome.has_value();
}

std::optional<WebTransfer::Outcome> WebTransfer::TakeOutcome() {
    std::lock_guard lock(m_mutex);
    if (!m_outcome || m_buffered > 0) return std::nullopt;
    // The head of an answer that ended before its body is delivered first.
    if (m_response && !m_responseTaken) return std::nullopt;
    return m_outcome;
}

} // namespace Engine
