#pragma once
// Helpers of the web request tests: a handler that records its hooks, and a loop that steps
// frames until a condition holds (with a generous bound; tests never assert on elapsed time).
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/DownloadHandler.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Runtime.h"
#include "engine/runtime/Time.h"
#include "support/SteppedPlayer.h"

namespace CorvaneTest {

struct HookCall {
    enum Kind { Length, Data, Complete } kind;
    std::uint64_t value = 0;  // the length, or the chunk's count
    std::int64_t frame = 0;
    bool onMainThread = false;
};

class RecordingHandler : public Engine::DownloadHandler {
public:
    void ReceiveContentLengthHeader(std::uint64_t length) override { Record(HookCall::Length, length); }
    bool ReceiveData(const std::uint8_t* data, int count) override {
        Record(HookCall::Data, static_cast<std::uint64_t>(count));
        bytes.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
        return refuseAfter < 0 || static_cast<long>(bytes.size()) <= refuseAfter;
    }
    void CompleteContent() override { Record(HookCall::Complete, 0); }

    std::vector<HookCall> calls;
    std::string bytes;
    long refuseAfter = -1;  // refuse the chunk that takes the total past this

private:
    void Record(HookCall::Kind kind, std::uint64_t value) {
        auto& rt = Engine::Runtime::Current();
        calls.push_back({kind, value, rt.time().frameCount, rt.mainThread().IsMainThread()});
    }
};

template <class Done>
bool RunFramesUntil(SteppedPlayer& player, Done done, int maxFrames = 30000) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        player.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits without running frames (the network thread works on its own).
template <class Done>
bool WaitWithoutFrames(Done done) {
    for (int i = 0; i < 30000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

inline bool RunUntilDone(SteppedPlayer& player, const Engine::Ref<Engine::WebRequest>& request) {
    return RunFramesUntil(player, [&] { return request->isDone(); });
}

// A body whose bytes differ with their position, so a lost or repeated chunk shows.
inline std::string PatternBody(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// Sets the receive buffer bound for one test.
class BufferLimitScope {
public:
    explicit BufferLimitScope(std::size_t bytes) : m_saved(Engine::WebRequest::receiveBufferLimit()) {
        Engine::WebRequest::set_receiveBufferLimit(bytes);
    }
    ~BufferLimitScope() { Engine::WebRequest::set_receiveBufferLimit(m_saved); }

private:
    std::size_t m_saved;
};

} // namespace CorvaneTest
