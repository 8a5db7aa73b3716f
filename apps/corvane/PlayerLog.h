#pragma once
// The player's log: every line of the host's log on stdout as "[level] message", in place of
// the stderr sink, for as long as the object lives.
#include <cstdint>
#include <memory>
#include <string_view>

namespace CorvaneCli {

class PlayerLog {
public:
    PlayerLog();
    ~PlayerLog();
    PlayerLog(const PlayerLog&) = delete;
    PlayerLog& operator=(const PlayerLog&) = delete;

    // Stepped runs: lines logged by other threads than this one are kept back until
    // ReleaseHeld, which the player calls between frames once the workers are idle; so where
    // they land among the main thread's lines does not depend on how fast the workers were.
    void set_holdOtherThreads(bool hold);
    void ReleaseHeld();

    // A line outside the log (the summary): written as it is, after every log line so far.
    void WriteLine(std::string_view line);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::uint64_t m_subscription = 0;
    bool m_stderrWasEnabled = true;
};

} // namespace CorvaneCli
