#pragma once
// A set of layers as a 32-bit mask (bit n = layer n), and the names of the 32 layers.
//
// Layers 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water" and 5 "UI" are built in;
// 3, 6 and 7 are reserved and unnamed. A game names its own layers 8..31 in its package's
// package.json ({"layers": {"8": "Ground", "9": "Vehicles"}}), read when the running
// application first asks for a name; the host may also name them with SetLayerName. Names
// belong to one run of the application: a new runtime starts again from its own package.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class LayerMask {
public:
    constexpr LayerMask() = default;
    // A mask converts from and to its integer value, so either can be passed where a mask is asked.
    constexpr LayerMask(int mask) : m_mask(mask) {}
    constexpr operator int() const { return m_mask; }

    constexpr int value() const { return m_mask; }
    constexpr void set_value(int mask) { m_mask = mask; }

    // The layer of that name, or -1. Names are compared exactly.
    static int NameToLayer(std::string_view name);
    // The layer's name; "" for an unnamed layer or a number outside 0..31.
    static std::string LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
    static int GetMask(const std::vector<std::string>& names);

    // Names one of the user layers 8..31 (an empty name clears it); other layers throw
    // ArgumentException. The name lasts for the current run of the application.
    static void SetLayerName(int layer, std::string name);
    // Names the user layers from a package.json text's "layers" object; entries that are not a
    // user layer number with a string name are skipped with a warning. Built-in names stay.
    static void LoadLayerNames(std::string_view packageJson);

    static constexpr int kFirstUserLayer = 8;

private:
    int m_mask = 0;
};

} // namespace Engine
