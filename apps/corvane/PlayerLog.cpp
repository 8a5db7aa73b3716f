/*
 * Subscribes to the engine's log and prints each entry on stdout with a level tag. Entries are
 * printed at once or, while holding is on, gathered in a buffer if they come from a thread other
 * than the one that made the object. The subscription and the object share one State, whose mutex
 * guards the flag, the buffer and the output.
 */
#include "PlayerLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "engine/log/Debug.h"

namespace CorvaneCli {

namespace {

const char* LevelTag(Engine::LogType type) {
    switch (type) {
        case Engine::LogType::Log: return "[info] ";
        case Engine::LogType::Warning: return "[warning] ";
        case Engine::LogType::Error: return "[error] ";
        case Engine::LogType::Assert: return "[assert] ";
        case Engine::LogType::Exception: return "[exception] ";
    }
    return "[info] ";
}

void Put(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A CI log piped to a file must be complete even if the run is killed.
    std::fflush(stdout);
}

} // namespace

struct PlayerLog::State {
    std::mutex mutex;  // workers log too; one entry never interleaves with another
    // The thread that constructs the PlayerLog counts as the main one; its entries are never held.
    std::thread::id owner = std::this_thread::get_id();
    bool holdOthers = false;
    std::string held;
};

PlayerLog::PlayerLog() : m_state(std::make_shared<State>()), m_stderrWasEnabled(Engine::Debug::stderrEnabled()) {
    Engine::Debug::set_stderrEnabled(false);
    // The callback captures the shared State, not this, so the state lives as long as the callback
    // does. The entry is built before the lock is taken, which keeps the locked part short.
    m_subscription = Engine::Debug::Subscribe(
        [state = m_state](Engine::LogType type, std::string_view message, std::string_view stackTrace) {
            std::string entry = LevelTag(type);
            entry.append(message);
            entry += '\n';
            if (!stackTrace.empty()) {
                entry.append(stackTrace);
                if (stackTrace.back() != '\n') entry += '\n';
            }
            std::lock_guard lock(state->mutex);
            if (state->holdOthers && std::this_thread::get_id() != state->owner)
                state->held += entry;
            else
                Put(entry);
        });
}

PlayerLog::~PlayerLog() {
    // Unsubscribing comes first so that new entries stop arriving before the held ones are
    // flushed; the stderr setting found at construction is put back last.
    Engine::Debug::Unsubscribe(m_subscription);
    ReleaseHeld();
    Engine::Debug::set_stderrEnabled(m_stderrWasEnabled);
}

void PlayerLog::set_holdOtherThreads(bool hold) {
    std::lock_guard lock(m_state->mutex);
    // Turning the hold off does not print what is already held; that waits for ReleaseHeld.
    m_state->holdOthers = hold;
}

void PlayerLog::ReleaseHeld() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->held.empty()) return;
    Put(m_state->held);
    m_state->held.clear();
}

void PlayerLog::WriteLine(std::string_view line) {
    // ReleaseHeld locks the same non-recursive mutex, so it has to finish before the lock below is
    // taken.
    ReleaseHeld();
    std::lock_guard lock(m_state->mutex);
    Put(std::string(line) + "\n");
}

} // namespace CorvaneCli
