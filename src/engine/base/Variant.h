#pragma once
// "Any object": empty, bool, integer, number, string, host object or script value.
// Two variants holding the same host object, or the same script value, compare equal.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/Ref.h"

namespace Engine {

class Object;

// A value owned by a script VM (a table, a function, userdata). Identity is the VM's own.
class ScriptValue {
public:
    virtual ~ScriptValue() = default;
    virtual const void* identity() const = 0;
    virtual std::string ToString() const { return "script value"; }
    // Calls a script function; other values throw InvalidOperationException.
    virtual class Variant Invoke(std::span<const class Variant> args) const;
};

class Variant {
public:
    enum class Kind { Empty, Bool, Integer, Number, String, Object, Script };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : m_value(v) {}
    Variant(int v) : m_value(static_cast<std::int64_t>(v)) {}
    Variant(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
    Variant(long v) : m_value(static_cast<std::int64_t>(v)) {}
    Variant(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    Variant(float v) : m_value(static_cast<double>(v)) {}
    Variant(double v) : m_value(v) {}
    Variant(const char* v) : m_value(std::string(v)) {}
    Variant(std::string v) : m_value(std::move(v)) {}
    Variant(std::string_view v) : m_value(std::string(v)) {}
    template <class T>
        requires std::is_base_of_v<Object, T>
    Variant(Ref<T> v) {
        if (v) m_value = Ref<Object>(std::move(v));
    }
    Variant(Ref<ScriptValue> v) {
        if (v) m_value = std::move(v);
    }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool IsEmpty() const { return kind() == Kind::Empty; }
    bool IsBool() const { return kind() == Kind::Bool; }
    bool IsInteger() const { return kind() == Kind::Integer; }
    bool IsNumber() const { return kind() == Kind::Number || kind() == Kind::Integer; }
    bool IsString() const { return kind() == Kind::String; }
    bool IsObject() const { return kind() == Kind::Object; }
    bool IsScript() const { return kind() == Kind::Script; }

    // Typed reads; a read of another kind throws an ArgumentException.
    bool AsBool() const;
    std::int64_t AsInteger() const;  // integers, and numbers without a fraction
    double AsNumber() const;         // integers and numbers
    const std::string& AsString() const;
    const Ref<Object>& AsObject() const;
    const Ref<ScriptValue>& AsScript() const;

    template <class T>
    Ref<T> As() const {
        if (!IsObject()) return nullptr;
        return std::dynamic_pointer_cast<T>(std::get<Ref<Object>>(m_value));
    }

    // An empty variant, or a destroyed host object.
    bool IsNullLike() const;

    std::string ToString() const;

    bool operator==(const Variant& other) const;
    std::size_t Hash() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Ref<Object>, Ref<ScriptValue>> m_value;
};

} // namespace Engine

template <>
struct std::hash<Engine::Variant> {
    std::size_t operator()(const Engine::Variant& v) const noexcept { return v.Hash(); }
};
