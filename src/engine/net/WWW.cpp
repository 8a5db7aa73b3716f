/*
 * Wraps one GET request and its in-memory buffer behind a small polling interface. The constructor
 * creates the request, keeps a typed reference to its buffer handler and sends it; the state
 * accessors then forward to those two. Dispose drops both, after which the object reads as done,
 * with no bytes and no error.
 */
#include "engine/net/WWW.h"

#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/WebRequest.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void WWW::Describe(R& r) {
    r.property("url", &WWW::url);
    r.property("bytesDownloaded", &WWW::bytesDownloaded);
    r.property("progress", &WWW::progress);
    r.property("isDone", &WWW::isDone);
    r.property("text", &WWW::text);
    r.property("error", &WWW::error);
    r.method("Dispose", &WWW::Dispose);
}

CORVANE_DEFINE_TYPE(WWW, "WWW")

WWW::WWW(std::string url) : m_url(std::move(url)) {
    m_request = WebRequest::Get(m_url);
    // The static cast holds because Get installs a DownloadHandlerBuffer.
    m_buffer = std::static_pointer_cast<DownloadHandlerBuffer>(m_request->downloadHandler());
    m_request->SendWebRequest();
}

WWW::~WWW() { Dispose(); }

std::uint64_t WWW::bytesDownloaded() const { return m_request ? m_request->downloadedBytes() : 0; }

float WWW::progress() const { return m_request ? m_request->downloadProgress() : 1.0f; }

bool WWW::isDone() const { return !m_request || m_request->isDone(); }

const std::vector<std::uint8_t>& WWW::bytes() const {
    static const std::vector<std::uint8_t> kEmpty;
    return m_buffer ? m_buffer->data() : kEmpty;
}

std::string WWW::text() const { return m_buffer ? m_buffer->text() : std::string(); }

std::string WWW::error() const {
    return m_request ? m_request->error() : std::string();
}

void WWW::Dispose() {
    if (!m_request) return;
    // Moving the reference out first makes a nested or repeated call return at the check above.
    auto request = std::move(m_request);
    m_buffer = nullptr;
    request->Dispose();
}

} // namespace Engine
