/*
 * Forwards framework messages to the host's log while the flag is on. The plain forms test the
 * flag here. The format forms test it in the header, before their arguments become variants, and
 * then go through Write and Format.
 */
#include "diagnostics/Loger.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <string>

#include "engine/base/Exceptions.h"

namespace Corvane {

void Loger::Log(std::string_view message) {
    if (logEnabled()) Engine::Debug::Log(message);
}

void Loger::LogWarning(std::string_view message) {
    if (logEnabled()) Engine::Debug::LogWarning(message);
}

void Loger::LogError(std::string_view message) {
    if (logEnabled()) Engine::Debug::LogError(message);
}

std::string Loger::Format(std::string_view format, std::span<const Engine::Variant> args) {
    // Each argument keeps its own kind, so that numeric format specs ("{0:.2f}") apply.
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    for (const auto& a : args) {
        switch (a.kind()) {
            case Engine::Variant::Kind::Bool: store.push_back(a.AsBool()); break;
            case Engine::Variant::Kind::Integer: store.push_back(a.AsInteger()); break;
            case Engine::Variant::Kind::Number: store.push_back(a.AsNumber()); break;
            case Engine::Variant::Kind::String: store.push_back(a.AsString()); break;
            // Other kinds go in as text, so a numeric spec such as "{0:.2f}" on them throws.
            default: store.push_back(a.ToString()); break;
        }
    }
    try {
        return fmt::vformat(fmt::string_view(format.data(), format.size()), store);
    } catch (const fmt::format_error& e) {
        // Callers see the engine's exception type, with the offending format quoted, instead of
        // fmt's own.
        throw Engine::FormatException("bad log format \"" + std::string(format) + "\": " + e.what());
    }
}

// Does not test the flag itself; callers must have done so.
void Loger::Write(Engine::LogType type, std::string_view format, std::initializer_list<Engine::Variant> args) {
    Engine::Debug::Write(type, Format(format, std::span<const Engine::Variant>(args.begin(), args.size())));
}

} // namespace Corvane
