#pragma once
// The host's log: levels, an enabled switch, subscribers and a default stderr sink.
// Safe to call from any thread; subscribers are called on the logging thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType type);

class Debug {
public:
    using Subscriber = std::function<void(LogType, std::string_view message, std::string_view stackTrace)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogException(const std::exception& e);
    static void LogException(std::string_view message);
    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

    // The switch the boot sequence sets; while off nothing is written or delivered.
    static bool logEnabled();
    static void set_logEnabled(bool enabled);

    // The stderr sink can be silenced (tests capture instead).
    static bool stderrEnabled();
    static void set_stderrEnabled(bool enabled);

    // Returns a handle for Unsubscribe.
    static std::uint64_t Subscribe(Subscriber subscriber);
    static void Unsubscribe(std::uint64_t handle);
};

// Runs fn; an exception it throws is logged instead of passed on (the frame loop's rule for
// the hooks it calls).
template <class Fn>
void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
}

} // namespace Engine
