/*
 * Builds the names shared by content writing and reading, and converts version text to four
 * integers and back. Names are lowered for ASCII letters only. ParseVersion walks the text part by
 * part under one of two syntaxes, and VersionText gives the plain decimal form that both syntaxes
 * accept for non-negative numbers.
 */
#include "assets/ContentContract.h"

#include <charconv>

#include <fmt/format.h>

#include "engine/base/Ascii.h"

namespace Corvane::Service {

namespace {

constexpr std::string_view kLuaExtension = ".lua";

std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// True for empty text as well, so ParseVersion needs its separate check for an empty part.
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::string ContentContract::MarkerName(std::int32_t mainVersion, std::int32_t subVersion) {
    return fmt::format("{0}{1}_{2}", kMarkerPrefix, mainVersion, subVersion);
}

std::string ContentContract::BundleName(std::string_view name) { return Engine::Ascii::ToLower(name); }

std::string ContentContract::ScriptAssetName(std::string_view moduleName) {
    // Lowering comes before the extension test, so "Main.LUA" becomes "main.lua.bytes" and not
    // "main.lua.lua.bytes".
    std::string name = Engine::Ascii::ToLower(moduleName);
    for (char& c : name)
        if (c == '/') c = '_';
    if (!name.ends_with(kLuaExtension)) name += kLuaExtension;
    return name + ".bytes";
}

std::optional<ContentContract::Version> ContentContract::ParseVersion(std::string_view text, VersionSyntax syntax) {
    const bool strict = syntax == VersionSyntax::Strict;
    Version v{};
    std::size_t start = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        // A part without a dot sets start to one past the size, so "1.2.3" stops here when the
        // fourth part is sought. After "1.2.3." start equals the size, and the empty part is
        // refused further down.
        if (start > text.size()) return std::nullopt;
        const std::size_t dot = text.find('.', start);
        // Strictly, the first three parts end in a dot and the fourth ends the text.
        if (strict && (k + 1 < v.size()) != (dot != std::string_view::npos)) return std::nullopt;
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (strict) {
            if (!AllDigits(part)) return std::nullopt;
        } else {
            part = Trim(part);
            // from_chars accepts a leading minus but not a plus, so the plus is removed first.
            if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        }
        if (part.empty()) return std::nullopt;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v[k]);
        // Both tests are needed: ec catches values beyond 32 bits, while the end pointer catches
        // trailing text as in "3a".
        if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        start = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
    }
    return v;
}

std::string ContentContract::VersionText(const Version& v) {
    return fmt::format("{0}.{1}.{2}.{3}", v[0], v[1], v[2], v[3]);
}

} // namespace Corvane::Service
