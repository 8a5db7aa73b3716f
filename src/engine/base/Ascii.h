#pragma once
// Case rules for names, file extensions, header fields and keywords: ASCII letters only, the same
// in every locale (std::tolower depends on the C locale, and bytes above 127 are parts of UTF-8
// characters, which keep their case).
#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

struct Ascii {
    static constexpr char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    static std::string ToLower(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = ToLower(c);
        return out;
    }

    static constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (ToLower(a[i]) != ToLower(b[i])) return false;
        return true;
    }
};

} // namespace Engine
