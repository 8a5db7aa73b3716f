#include "engine/net/DownloadHandlerBuffer.h"

#include <algorithm>

#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void DownloadHandlerBuffer::Describe(R& r) {
    r.property("text", &DownloadHandlerBuffer::text);
}

CORVANE_DEFINE_TYPE(DownloadHandlerBuffer, "DownloadHandlerBuffer")

namespace {
// An announced length is only a hint: a server can announce far more than it sends.
constexpr std::uint64_t kMaxReserve = 16u * 1024u * 1024u;
} // namespace

void DownloadHandlerBuffer::ReceiveContentLengthHeader(std::uint64_t contentLength) {
    m_data.reserve(static_cast<std::size_t>(std::min(contentLength, kMaxReserve)));
}

bool DownloadHandlerBuffer::ReceiveData(const std::uint8_t* data, int count) {
    if (!data || count <= 0) return false;
    m_data.insert(m_data.end(), data, data + count);
    return true;
}

void DownloadHandlerBuffer::Dispose() {
    m_data.clear();
    m_data.shrink_to_fit();
}

} // namespace Engine
