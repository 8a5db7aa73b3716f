#pragma once
// A switchable front for the host's log: framework messages go through here so that one flag
// silences all of them, while the host's own log calls are left alone.
#include <atomic>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/base/Variant.h"
#include "engine/log/Debug.h"

namespace Corvane {

class Loger {
public:
    Loger() = delete;

    // Off until the boot sequence switches it.
    static bool logEnabled() { return s_logEnabled.load(std::memory_order_relaxed); }
    static void set_logEnabled(bool enabled) { s_logEnabled.store(enabled, std::memory_order_relaxed); }

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);

    // "{0}"-style placeholders, numbered from 0 in argument order. A malformed format throws
    // Engine::FormatException (only while logging is on: nothing is formatted otherwise).
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) {
        if (logEnabled()) Write(Engine::LogType::Log, format, {Arg(args)...});
    }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... args) {
        if (logEnabled()) Write(Engine::LogType::Warning, format, {Arg(args)...});
    }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... args) {
        if (logEnabled()) Write(Engine::LogType::Error, format, {Arg(args)...});
    }

    // The formatting the format forms use.
    static std::string Format(std::string_view format, std::span<const Engine::Variant> args);

private:
    template <class T>
    static Engine::Variant Arg(const T& value) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
            return Engine::Variant(static_cast<long long>(value));
        else
            return Engine::Variant(value);
    }
    static void Write(Engine::LogType type, std::string_view format, std::initializer_list<Engine::Variant> args);

    static inline std::atomic<bool> s_logEnabled{false};
};

} // namespace Corvane
