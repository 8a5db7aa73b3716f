/*
 * Keeps an audio file's bytes and reads channel count, sample rate and length from its WAVE
 * header. The constructor does all the parsing, and Describe exposes the results as properties.
 */
#include "engine/assets/AudioClip.h"

#include <string_view>

#include "engine/reflect/TypeBuilder.h"

namespace Engine {

namespace {

// Little-endian, so 44 AC 00 00 (hex) reads as 44100. Going through unsigned char stops bytes
// above 7F from being sign-extended. The caller must ensure four bytes exist at `at`.
std::uint32_t U32(std::string_view s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

std::uint16_t U16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

} // namespace

template <class R>
void AudioClip::Describe(R& r) {
    r.property("length", &AudioClip::length);
    r.property("frequency", &AudioClip::frequency);
    r.property("channels", &AudioClip::channels);
}

CORVANE_DEFINE_TYPE(AudioClip, "AudioClip")

AudioClip::AudioClip(std::string name, std::string bytes) : Object(std::move(name)), m_bytes(std::move(bytes)) {
    // RIFF/WAVE: walk the chunks for "fmt " and "data"; anything malformed leaves the length 0.
    std::string_view s = m_bytes;
    if (s.size() < 12 || s.substr(0, 4) != "RIFF" || s.substr(8, 4) != "WAVE") return;
    // Carried from the "fmt " chunk to the "data" chunk; if "data" comes first it is still 0 and
    // the length stays 0.
    std::uint32_t byteRate = 0;
    std::size_t at = 12;
    while (at + 8 <= s.size()) {
        std::string_view id = s.substr(at, 4);
        std::uint64_t size = U32(s, at + 4);
        std::size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= s.size()) {
            m_channels = U16(s, body + 2);
            m_frequency = static_cast<int>(U32(s, body + 4));
            byteRate = U32(s, body + 8);
        } else if (id == "data") {
            std::uint64_t available = s.size() - body;
            // A truncated file counts only the bytes present: 176400 bytes at 88200 per second
            // last 2 seconds.
            if (byteRate > 0) m_length = static_cast<float>(static_cast<double>(std::min(size, available)) / byteRate);
            return;
        }
        // Chunks are padded to even sizes, so a 5-byte body advances by 6.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
}

} // namespace Engine
