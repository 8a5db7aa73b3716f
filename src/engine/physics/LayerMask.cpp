/*
 * Keeps one table of 32 layer names and turns names into layer numbers and mask bits. Lookups and
 * SetLayerName reach the table through Names(), which rebuilds it when the current runtime's id
 * differs from the one it was filled for. That rebuild reads the package through LoadLayerNames,
 * whose SetLayerName calls come back into Names() before the first call has returned.
 */
#include "engine/physics/LayerMask.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {

constexpr int kLayerCount = 32;

struct LayerNames {
    std::array<std::string, kLayerCount> names;
    std::uint64_t runtimeId = 0;  // the run they belong to; 0 before any runtime
    bool filled = false;
};

void SetBuiltIns(LayerNames& t) {
    t.names = {};
    t.names[0] = "Default";
    t.names[1] = "TransparentFX";
    t.names[2] = "Ignore Raycast";
    t.names[4] = "Water";
    t.names[5] = "UI";
}

void ReadPackageNames(const Package& package) {
    // With an empty root the path would be a bare "package.json", looked up in the working
    // directory.
    if (package.root().empty()) return;
    std::ifstream in(package.root() / "package.json", std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    LayerMask::LoadLayerNames(text.str());
}

// The names of the current run: built in, then the package's, then the host's changes.
LayerNames& Names() {
    static LayerNames table;
    Runtime* runtime = Runtime::TryCurrent();
    const std::uint64_t id = runtime ? runtime->id() : 0;
    // The filled flag is needed because a fresh table already carries id 0, the same id as having
    // no runtime; without it the built-in names would be missing then.
    if (!table.filled || table.runtimeId != id) {
        SetBuiltIns(table);
        // Both marks are set before the package is read, since SetLayerName calls Names() again
        // and an unmarked table would start rebuilding without end.
        table.runtimeId = id;
        table.filled = true;
        if (runtime) ReadPackageNames(runtime->package());
    }
    return table;
}

} // namespace

int LayerMask::NameToLayer(std::string_view name) {
    const LayerNames& t = Names();
    // Unnamed layers hold an empty string, so an empty name would otherwise match the first of
    // them, such as layer 3.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (t.names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return "";
    return Names().names[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    // Unsigned, so that layer 31 can be shifted into the top bit. "Default" and "Water" give 1 |
    // 16 = 17.
    unsigned mask = 0;
    for (std::string_view n : names)
        if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return static_cast<int>(mask);
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
    unsigned mask = 0;
    for (const std::string& n : names)
        if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return static_cast<int>(mask);
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < kFirstUserLayer || layer >= kLayerCount)
        throw ArgumentException("only the user layers " + std::to_string(kFirstUserLayer) + "..31 can be named, not " +
                                std::to_string(layer));
    Names().names[static_cast<std::size_t>(layer)] = std::move(name);
}

void LayerMask::LoadLayerNames(std::string_view packageJson) {
    // With exceptions turned off, malformed text comes back as a discarded value and the names
    // stay as they were.
    const auto j = nlohmann::json::parse(packageJson, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    const auto layers = j.find("layers");
    if (layers == j.end()) return;
    if (!layers->is_object()) {
        Debug::LogWarning("package.json: \"layers\" is not an object of layer numbers and names");
        return;
    }
    for (const auto& [key, value] : layers->items()) {
        int layer = -1;
        try {
            std::size_t used = 0;
            layer = std::stoi(key, &used);
            // stoi stops at the first character that is not a digit: "8x" gives 8 with one of two
            // characters used, and is refused.
            if (used != key.size()) layer = -1;
        } catch (const std::exception&) {
            layer = -1;
        }
        if (layer < kFirstUserLayer || layer >= kLayerCount || !value.is_string()) {
            Debug::LogWarning("package.json: layer \"" + key + "\" is skipped (a user layer is 8..31 with a text name)");
            continue;
        }
        SetLayerName(layer, value.get<std::string>());
    }
}

} // namespace Engine
