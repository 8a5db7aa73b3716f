#pragma once
// A scene component carrying named tables of key/value strings authored on an object or
// template, so that scripts can read the texts and parameters that belong to that object.
#include <optional>
#include <string>
#include <vector>

#include "engine/object/Behaviour.h"

namespace Corvane {

// Keys and table names compare exactly; every lookup takes the first match in list order.
// A value that was never set reads as std::nullopt, not as "". A negative position throws
// Engine::IndexOutOfRangeException.
class MonoStringData : public Engine::Behaviour {
    CORVANE_OBJECT(MonoStringData, Engine::Behaviour)
public:
    struct Kvp {
        using IsDescribedStruct = void;
        std::string k;
        std::optional<std::string> v;

        template <class R>
        static void Describe(R& r) {
            r.field("k", &Kvp::k);
            r.field("v", &Kvp::v);
        }
    };

    // One named table; its pair list may be absent.
    class Map {
    public:
        using IsDescribedStruct = void;

        Map() = default;
        Map(std::string name, std::optional<std::vector<Kvp>> pairs);

        const std::string& name() const { return m_Name; }

        // Nothing when the pair list is absent or the position is past its end.
        std::optional<std::string> GetItem(int index) const;
        // Replaces a value under the same condition; otherwise does nothing.
        void SetItem(int index, std::string value);
        std::optional<std::string> GetItem(const std::string& key) const;
        // Replaces the first matching pair's value; never adds a pair.
        void SetItem(const std::string& key, std::string value);

        template <class R>
        static void Describe(R& r) {
            r.field("m_Name", &Map::m_Name);
            r.field("m_Map", &Map::m_Map);
            r.property("name", &Map::name);
        }

    private:
        std::string m_Name;
        std::optional<std::vector<Kvp>> m_Map;
    };

    // The indexers read and write table 0 and do nothing when there are no tables.
    std::optional<std::string> GetItem(int index) const;
    void SetItem(int index, std::string value);
    std::optional<std::string> GetItem(const std::string& key) const;
    void SetItem(const std::string& key, std::string value);

    // Position index1 of table index0; throws when index0 is not a table position.
    std::optional<std::string> Get(int index0, int index1) const;
    // In table 0; throws when there are no tables.
    std::optional<std::string> Get(int index) const;
    // Key index1 in the first table named index0; nothing when no table has that name.
    std::optional<std::string> Get(const std::string& index0, const std::string& index1) const;
    // In table 0; throws when there are no tables.
    std::optional<std::string> Get(const std::string& index) const;

    template <class R>
    static void Describe(R& r);

private:
    const Map& TableAt(int index) const;

    std::vector<Map> m_Map;  // entry 0 is the default table
};

} // namespace Corvane
