/*
 * Holds named tables of string pairs and gives C++ and Lua access to them by position or by key.
 * Calls go from MonoStringData to one Map, which finds the pair through PairAt or PairWithKey.
 * GetItem and SetItem work on the first table and do nothing when there is none, while the Get
 * forms that take a position or only a key throw in that case. Setting replaces the value of an
 * existing pair and never adds one.
 */
#include "core/MonoStringData.h"

#include <algorithm>
#include <cstddef>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

namespace {

void RequireNotNegative(int index) {
    if (index < 0) throw Engine::IndexOutOfRangeException();
}

// The pair at a position, or null past the end (or without a list).
template <class Pairs>
auto PairAt(Pairs& pairs, int index) -> decltype(&pairs->front()) {
    // Checked before the list itself, so a negative index throws even when there is no list, while
    // one past the end gives null.
    RequireNotNegative(index);
    if (!pairs || static_cast<std::size_t>(index) >= pairs->size()) return nullptr;
    // Points into the vector, so it must be used before the list changes.
    return &(*pairs)[static_cast<std::size_t>(index)];
}

template <class Pairs>
auto PairWithKey(Pairs& pairs, const std::string& key) -> decltype(&pairs->front()) {
    if (!pairs) return nullptr;
    // A linear search in list order; with duplicate keys the first pair wins and the later ones
    // cannot be reached by key.
    auto it = std::find_if(pairs->begin(), pairs->end(), [&](const MonoStringData::Kvp& p) { return p.k == key; });
    return it == pairs->end() ? nullptr : &*it;
}

} // namespace

// ---- Map -------------------------------------------------------------------------------

MonoStringData::Map::Map(std::string name, std::optional<std::vector<Kvp>> pairs)
    : m_Name(std::move(name)), m_Map(std::move(pairs)) {}

std::optional<std::string> MonoStringData::Map::GetItem(int index) const {
    const Kvp* pair = PairAt(m_Map, index);
    // An empty result can mean either no such pair or a pair without a value.
    return pair ? pair->v : std::nullopt;
}

void MonoStringData::Map::SetItem(int index, std::string value) {
    // A position past the end is ignored and the value dropped.
    if (Kvp* pair = PairAt(m_Map, index)) pair->v = std::move(value);
}

std::optional<std::string> MonoStringData::Map::GetItem(const std::string& key) const {
    const Kvp* pair = PairWithKey(m_Map, key);
    return pair ? pair->v : std::nullopt;
}

void MonoStringData::Map::SetItem(const std::string& key, std::string value) {
    if (Kvp* pair = PairWithKey(m_Map, key)) pair->v = std::move(value);
}

// ---- MonoStringData --------------------------------------------------------------------

const MonoStringData::Map& MonoStringData::TableAt(int index) const {
    // Stricter than PairAt: a table position past the end throws as well, so with two tables 2
    // fails just like -1.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Map.size()) throw Engine::IndexOutOfRangeException();
    return m_Map[static_cast<std::size_t>(index)];
}

std::optional<std::string> MonoStringData::GetItem(int index) const {
    // With no tables the index is not looked at, so even a negative one gives an empty result
    // here.
    if (m_Map.empty()) return std::nullopt;
    return m_Map.front().GetItem(index);
}

void MonoStringData::SetItem(int index, std::string value) {
    if (!m_Map.empty()) m_Map.front().SetItem(index, std::move(value));
}

std::optional<std::string> MonoStringData::GetItem(const std::string& key) const {
    if (m_Map.empty()) return std::nullopt;
    return m_Map.front().GetItem(key);
}

void MonoStringData::SetItem(const std::string& key, std::string value) {
    if (!m_Map.empty()) m_Map.front().SetItem(key, std::move(value));
}

// The two positions fail differently: a bad table throws, while a pair past the end of a good
// table gives an empty result.
std::optional<std::string> MonoStringData::Get(int index0, int index1) const { return TableAt(index0).GetItem(index1); }

// Differs from GetItem(int) only when there are no tables: this one throws.
std::optional<std::string> MonoStringData::Get(int index) const { return TableAt(0).GetItem(index); }

// Unlike a table position, an unknown table name does not throw but gives an empty result. Of
// several tables with the same name only the first is searched.
std::optional<std::string> MonoStringData::Get(const std::string& index0, const std::string& index1) const {
    auto it = std::find_if(m_Map.begin(), m_Map.end(), [&](const Map& m) { return m.name() == index0; });
    return it == m_Map.end() ? std::nullopt : it->GetItem(index1);
}

std::optional<std::string> MonoStringData::Get(const std::string& index) const { return TableAt(0).GetItem(index); }

template <class R>
void MonoStringData::Describe(R& r) {
    using Self = MonoStringData;
    using Value = std::optional<std::string>;
    r.field("m_Map", &Self::m_Map);
    // The casts pick one overload each, since the bare name would be ambiguous. Overloads share
    // one script name and differ in their argument types.
    r.method("GetItem", static_cast<Value (Self::*)(int) const>(&Self::GetItem));
    r.method("GetItem", static_cast<Value (Self::*)(const std::string&) const>(&Self::GetItem));
    r.method("SetItem", static_cast<void (Self::*)(int, std::string)>(&Self::SetItem));
    r.method("SetItem", static_cast<void (Self::*)(const std::string&, std::string)>(&Self::SetItem));
    // The indexers under the name the other indexed classes give scripts.
    r.method("get_Item", static_cast<Value (Self::*)(int) const>(&Self::GetItem));
    r.method("get_Item", static_cast<Value (Self::*)(const std::string&) const>(&Self::GetItem));
    r.method("set_Item", static_cast<void (Self::*)(int, std::string)>(&Self::SetItem));
    r.method("set_Item", static_cast<void (Self::*)(const std::string&, std::string)>(&Self::SetItem));
    r.method("Get", static_cast<Value (Self::*)(int, int) const>(&Self::Get));
    r.method("Get", static_cast<Value (Self::*)(int) const>(&Self::Get));
    r.method("Get", static_cast<Value (Self::*)(const std::string&, const std::string&) const>(&Self::Get));
    r.method("Get", static_cast<Value (Self::*)(const std::string&) const>(&Self::Get));
}

CORVANE_DEFINE_TYPE(MonoStringData, "MonoStringData")
CORVANE_LUA_EXPORT(MonoStringData)

} // namespace Corvane
