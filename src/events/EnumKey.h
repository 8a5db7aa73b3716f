#pragma once
// A key that is a value of any enumeration type: it compares by the enumeration type and the
// value, so equal numbers of two enumerations are different keys.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeindex>

namespace Corvane {

class EnumKey {
public:
    template <class E>
        requires std::is_enum_v<E>
    EnumKey(E value)  // implicit: an enumeration value is used as a key as it is
        : m_type(typeid(E)), m_value(static_cast<std::int64_t>(value)) {}

    std::type_index type() const { return m_type; }
    std::int64_t value() const { return m_value; }

    bool operator==(const EnumKey&) const = default;
    std::strong_ordering operator<=>(const EnumKey& other) const {
        if (m_type != other.m_type) return m_type < other.m_type ? std::strong_ordering::less : std::strong_ordering::greater;
        return m_value <=> other.m_value;
    }

private:
    std::type_index m_type;
    std::int64_t m_value;
};

} // namespace Corvane

template <>
struct std::hash<Corvane::EnumKey> {
    std::size_t operator()(const Corvane::EnumKey& key) const noexcept {
        const std::size_t t = key.type().hash_code();
        return t ^ (std::hash<std::int64_t>{}(key.value()) + 0x9e3779b97f4a7c15ull + (t << 6) + (t >> 2));
    }
};
