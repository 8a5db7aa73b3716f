#pragma once
// Asset names inside a bundle compare ignoring ASCII case (Engine::Ascii); this is the rule for
// a bundle's index as a whole.
#include <string>
#include <unordered_set>

#include "engine/base/Ascii.h"

namespace Engine {

struct BundleText {
    // True when no two entries' names are equal ignoring case.
    template <class Entries>
    static bool AllDistinctIgnoringCase(const Entries& entries) {
        std::unordered_set<std::string> seen;
        seen.reserve(entries.size());
        for (const auto& e : entries)
            if (!seen.insert(Ascii::ToLower(e.name)).second) return false;
        return true;
    }
};

} // namespace Engine
