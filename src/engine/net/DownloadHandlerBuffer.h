#pragma once
// A download handler that keeps the whole body in memory, as bytes or as text.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/net/DownloadHandler.h"

namespace Engine {

class DownloadHandlerBuffer : public DownloadHandler {
    CORVANE_OBJECT(DownloadHandlerBuffer, DownloadHandler)
public:
    void ReceiveContentLengthHeader(std::uint64_t contentLength) override;
    bool ReceiveData(const std::uint8_t* data, int count) override;
    void Dispose() override;

    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::string text() const { return std::string(m_data.begin(), m_data.end()); }

    template <class R>
    static void Describe(R& r);

private:
    std::vector<std::uint8_t> m_data;
};

} // namespace Engine
