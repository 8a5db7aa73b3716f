#pragma once
// The game's packaged settings: an ordered list of key/value strings loaded from the
// resource "Settings", with typed getters. Changes live in memory for the rest of the run.
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace Corvane {

class Settings : public Engine::Object {
    CORVANE_OBJECT(Settings, Engine::Object)
public:
    struct Item {
        using IsDescribedStruct = void;
        std::string key;
        std::string value;

        template <class R>
        static void Describe(R& r) {
            r.field("key", &Item::key);
            r.field("value", &Item::value);
        }
    };

    // Loads the resource "Settings" as this run's store; the store is empty when the
    // resource is absent or not a settings asset.
    static void Init();

    // Every getter reads the first item with the key and answers defaultValue when there is
    // none (or no store). The number getters throw FormatException when the value is not a
    // number (or, for GetInt, not a 32-bit integer).
    static int GetInt(const std::string& key, int defaultValue);
    static float GetFloat(const std::string& key, float defaultValue);
    static std::string GetString(const std::string& key, const std::string& defaultValue);
    // True for "1", "true" and "yes" in any case; false for every other value.
    static bool GetBool(const std::string& key, bool defaultValue);
    // Replaces the first item's value, or appends an item. Without a store it starts an
    // empty one for the rest of the run.
    static void Set(const std::string& key, const std::string& value);

    template <class R>
    static void Describe(R& r);

private:
    // The current runtime's store; null when it has none.
    static Settings* Current();
    static const Item* Lookup(const std::string& key);
    Item* Find(const std::string& key);

    std::vector<Item> m_list;
};

} // namespace Corvane
