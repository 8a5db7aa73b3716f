/*
 * Delivers log messages to stderr and to subscribers. Every logging call ends in Write, which
 * checks the enabled switch, takes the current subscriber list, prints, and then calls the
 * subscribers on the same thread. All state sits in one shared LogState: the switches are atomics,
 * one mutex guards the list and another keeps stderr output together.
 */
#include "engine/log/Debug.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

namespace {

struct Entry {
    std::uint64_t handle;
    Debug::Subscriber fn;
};

struct LogState {
    std::atomic<bool> enabled{true};
    std::atomic<bool> toStderr{true};
    std::mutex mutex;
    // Starts at 1, so 0 can stand for "no subscription", as MainThreadLog uses it.
    std::uint64_t nextHandle = 1;
    // Copy-on-write so that delivery never holds the lock while calling out.
    std::shared_ptr<const std::vector<Entry>> subscribers = std::make_shared<std::vector<Entry>>();
    std::mutex stderrMutex;
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

} // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Log";
}

void Debug::Log(std::string_view message) { Write(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { Write(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { Write(LogType::Error, message); }
void Debug::LogException(const std::exception& e) { Write(LogType::Exception, e.what()); }
void Debug::LogException(std::string_view message) { Write(LogType::Exception, message); }

// The views are passed on uncopied, so a subscriber that keeps the text must copy it.
void Debug::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    LogState& s = State();
    // Relaxed is enough: the flag guards no other data. A call racing with the switch may see
    // either value.
    if (!s.enabled.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const std::vector<Entry>> subs;
    {
        std::lock_guard lock(s.mutex);
        // Sharing ownership keeps this list alive if it is replaced during delivery. A subscriber
        // can therefore still be called shortly after another thread has unsubscribed it.
        subs = s.subscribers;
    }
    if (s.toStderr.load(std::memory_order_relaxed)) {
        // Message and stack trace are separate writes; the lock stops another thread's entry from
        // landing between them.
        std::lock_guard lock(s.stderrMutex);
        const char* prefix = "";
        switch (type) {
            case LogType::Warning: prefix = "warning: "; break;
            case LogType::Error: prefix = "error: "; break;
            case LogType::Assert: prefix = "assert: "; break;
            case LogType::Exception: prefix = "exception: "; break;
            case LogType::Log: break;
        }
        // A string_view need not end in a null, so the length is passed explicitly.
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
        if (!stackTrace.empty())
            std::fprintf(stderr, "%.*s\n", static_cast<int>(stackTrace.size()), stackTrace.data());
    }
    // No lock is held, so a subscriber may log or subscribe; list changes apply from the next
    // Write. One that logs on every call recurses without end, and one that throws skips those
    // after it.
    for (const Entry& e : *subs) e.fn(type, message, stackTrace);
}

bool Debug::logEnabled() { return State().enabled.load(); }
void Debug::set_logEnabled(bool enabled) { State().enabled.store(enabled); }
bool Debug::stderrEnabled() { return State().toStderr.load(); }
void Debug::set_stderrEnabled(bool enabled) { State().toStderr.store(enabled); }

std::uint64_t Debug::Subscribe(Subscriber subscriber) {
    LogState& s = State();
    // Held across copy and replacement, so two simultaneous changes cannot lose one another.
    std::lock_guard lock(s.mutex);
    auto next = std::make_shared<std::vector<Entry>>(*s.subscribers);
    std::uint64_t handle = s.nextHandle++;
    next->push_back(Entry{handle, std::move(subscriber)});
    s.subscribers = std::move(next);
    return handle;
}

void Debug::Unsubscribe(std::uint64_t handle) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // An unknown handle removes nothing.
    auto next = std::make_shared<std::vector<Entry>>();
    for (const Entry& e : *s.subscribers)
        if (e.handle != handle) next->push_back(e);
    s.subscribers = std::move(next);
}

} // namespace Engine
