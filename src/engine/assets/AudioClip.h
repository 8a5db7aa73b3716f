#pragma once
// A sound as stored in its file (WAV, Ogg or MP3 bytes); playing it is the audio output's job.
#include <cstdint>
#include <string>

#include "engine/object/Object.h"

namespace Engine {

class AudioClip final : public Object {
    CORVANE_OBJECT(AudioClip, Object)
public:
    AudioClip() = default;
    AudioClip(std::string name, std::string bytes);

    const std::string& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    // Seconds of sound, read from a PCM WAV header; 0 where the format does not tell it cheaply.
    float length() const { return m_length; }
    int frequency() const { return m_frequency; }
    int channels() const { return m_channels; }

    template <class R>
    static void Describe(R& r);

private:
    std::string m_bytes;
    float m_length = 0.0f;
    int m_frequency = 0;
    int m_channels = 0;
};

} // namespace Engine
