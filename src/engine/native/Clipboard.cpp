/*
 * Routes clipboard text to the installed backend's callbacks, or to a string in memory for a
 * callback that is not set. One mutex guards both.
 */
#include "engine/native/Clipboard.h"

#include <mutex>

namespace Engine {

namespace {

struct State {
    std::mutex mutex;
    Clipboard::Backend backend;
    std::string text;
};

State& TheState() {
    static State state;
    return state;
}

} // namespace

std::string Clipboard::GetText() {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    if (s.backend.get) {
        auto get = s.backend.get;
        // The copied callback runs unlocked, so it may call Clipboard again without deadlock.
        lock.unlock();
        return get();
    }
    return s.text;
}

void Clipboard::SetText(const std::string& text) {
    State& s = TheState();
    std::unique_lock lock(s.mutex);
    if (s.backend.set) {
        auto set = s.backend.set;
        lock.unlock();
        set(text);
        return;
    }
    s.text = text;
}

void Clipboard::SetBackend(Backend backend) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    s.backend = std::move(backend);
    // Text kept under the earlier backend does not reappear later.
    s.text.clear();
}

} // namespace Engine
