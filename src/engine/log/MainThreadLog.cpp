#include "engine/log/MainThreadLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Engine {

namespace {

// Entries of other threads beyond this many before the main thread takes them are dropped, so
// a runtime that stopped taking them does not grow without bound.
constexpr std::size_t kMostHeld = 10000;

struct Held {
    LogType type;
    std::string message;
    std::string stackTrace;
};

struct State {
    std::mutex mutex;
    std::thread::id mainThread;
    std::uint64_t hook = 0;
    std::uint64_t next = 1;
    std::vector<std::pair<std::uint64_t, Debug::Subscriber>> subscribers;  // main thread only
    std::vector<Held> held;                                                 // under the mutex
};

State& S() {
    static State s;
    return s;
}

void Call(LogType type, std::string_view message, std::string_view stack) {
    // A subscriber may subscribe or unsubscribe: call a copy.
    const auto subscribers = S().subscribers;
    for (const auto& [handle, fn] : subscribers) fn(type, message, stack);
}

}  // namespace

std::uint64_t MainThreadLog::Subscribe(Debug::Subscriber subscriber) {
    State& s = S();
    std::uint64_t handle = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.hook) {
            s.mainThread = std::this_thread::get_id();
            s.hook = Debug::Subscribe([](LogType type, std::string_view message, std::string_view stack) {
                State& st = S();
                std::unique_lock lock(st.mutex);
                if (std::this_thread::get_id() == st.mainThread) {
                    lock.unlock();
                    Call(type, message, stack);
                } else if (st.held.size() < kMostHeld) {
                    st.held.push_back({type, std::string(message), std::string(stack)});
                }
            });
        }
        handle = s.next++;
    }
    s.subscribers.emplace_back(handle, std::move(subscriber));
    return handle;
}

void MainThreadLog::Unsubscribe(std::uint64_t handle) {
    auto& subs = S().subscribers;
    std::erase_if(subs, [&](const auto& e) { return e.first == handle; });
}

void MainThreadLog::Deliver() {
    State& s = S();
    std::vector<Held> held;
    {
        std::lock_guard lock(s.mutex);
        if (s.held.empty()) return;
        held.swap(s.held);
    }
    for (const Held& h : held) Call(h.type, h.message, h.stackTrace);
}

}  // namespace Engine
