#pragma once
// Asset names inside a bundle compare ignoring ASCII case; these are the one place of that rule.
#include <string>
#include <string_view>
#include <unordered_set>

namespace Engine {

struct BundleText {
    static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    static std::string ToLowerAscii(std::string_view s) {
        std::string out(s);
        for (char& c : out) c = LowerAscii(c);
        return out;
    }

    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
        return true;
    }

    // True when no two entries' names are equal ignoring case.
    template <class Entries>
    static bool AllDistinctIgnoringCase(const Entries& entries) {
        std::unordered_set<std::string> seen;
        seen.reserve(entries.size());
        for (const auto& e : entries)
            if (!seen.insert(ToLowerAscii(e.name)).second) return false;
        return true;
    }
};

} // namespace Engine
