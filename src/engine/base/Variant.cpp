/*
 * Implements the checked reads, text form, equality and hash of the any-value type. A read first
 * tests the kind and hands a wrong one to a single throwing helper, so std::get is reached only
 * with the alternative that is held. Equality and hash are written as a pair: values that compare
 * equal across the integer and number kinds must also hash alike, or lookups in hash containers
 * would miss them.
 */
#include "engine/base/Variant.h"

#include <cmath>
#include <fmt/format.h>

#include "engine/base/Exceptions.h"
#include "engine/object/Object.h"

namespace Engine {

namespace {
const char* KindName(Variant::Kind k) {
    switch (k) {
        case Variant::Kind::Empty: return "empty";
        case Variant::Kind::Bool: return "bool";
        case Variant::Kind::Integer: return "integer";
        case Variant::Kind::Number: return "number";
        case Variant::Kind::String: return "string";
        case Variant::Kind::Object: return "object";
        case Variant::Kind::Script: return "script value";
    }
    return "?";
}

// Marked noreturn so that the value-returning reads can end with this call and need no return
// after it.
[[noreturn]] void Mismatch(const char* wanted, Variant::Kind got) {
    throw ArgumentException(fmt::format("{} expected, got {}", wanted, KindName(got)));
}
} // namespace

// ToString is virtual, so the message names whatever the derived value calls itself.
Variant ScriptValue::Invoke(std::span<const Variant>) const {
    throw InvalidOperationException("a " + ToString() + " cannot be called");
}

bool Variant::AsBool() const {
    if (!IsBool()) Mismatch("bool", kind());
    return std::get<bool>(m_value);
}

std::int64_t Variant::AsInteger() const {
    if (kind() == Kind::Integer) return std::get<std::int64_t>(m_value);
    if (kind() == Kind::Number) {
        double d = std::get<double>(m_value);
        // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does; casting
        // a value outside the range would be undefined. 3.0 gives 3 and 3.5 throws. NaN fails the
        // first comparison, infinity the range.
        if (std::floor(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<std::int64_t>(d);
        throw ArgumentException("number has no integer representation");
    }
    Mismatch("integer", kind());
}

double Variant::AsNumber() const {
    if (kind() == Kind::Number) return std::get<double>(m_value);
    if (kind() == Kind::Integer) return static_cast<double>(std::get<std::int64_t>(m_value));
    Mismatch("number", kind());
}

const std::string& Variant::AsString() const {
    if (!IsString()) Mismatch("string", kind());
    return std::get<std::string>(m_value);
}

const Ref<Object>& Variant::AsObject() const {
    if (!IsObject()) Mismatch("object", kind());
    return std::get<Ref<Object>>(m_value);
}

const Ref<ScriptValue>& Variant::AsScript() const {
    if (!IsScript()) Mismatch("script value", kind());
    return std::get<Ref<ScriptValue>>(m_value);
}

bool Variant::IsNullLike() const {
    if (IsEmpty()) return true;
    if (IsObject()) return IsNull(std::get<Ref<Object>>(m_value));
    return false;
}

std::string Variant::ToString() const {
    switch (kind()) {
        case Kind::Empty: return "null";
        case Kind::Bool: return std::get<bool>(m_value) ? "true" : "false";
        case Kind::Integer: return std::to_string(std::get<std::int64_t>(m_value));
        case Kind::Number: return fmt::format("{}", std::get<double>(m_value));
        case Kind::String: return std::get<std::string>(m_value);
        case Kind::Object: {
            const auto& o = std::get<Ref<Object>>(m_value);
            return IsNull(o) ? "null" : o->ToString();
        }
        case Kind::Script: return std::get<Ref<ScriptValue>>(m_value)->ToString();
    }
    return {};
}

bool Variant::operator==(const Variant& other) const {
    Kind a = kind(), b = other.kind();
    // Mixed kinds compare as doubles, so integer 2 equals number 2.0. Two integers skip this and
    // compare exactly below.
    if (IsNumber() && other.IsNumber() && a != b) return AsNumber() == other.AsNumber();
    if (a != b) return false;
    switch (a) {
        case Kind::Empty: return true;
        // Compares the pointers only, so a destroyed object still equals itself and does not equal
        // an empty variant, although both print as "null".
        case Kind::Object: return std::get<Ref<Object>>(m_value) == std::get<Ref<Object>>(other.m_value);
        case Kind::Script:
            return std::get<Ref<ScriptValue>>(m_value)->identity() ==
                   std::get<Ref<ScriptValue>>(other.m_value)->identity();
        default: return m_value == other.m_value;
    }
}

std::size_t Variant::Hash() const {
    switch (kind()) {
        case Kind::Empty: return 0;
        case Kind::Bool: return std::hash<bool>{}(std::get<bool>(m_value));
        // Hashed as a double so that integer 2 and number 2.0, which compare equal, land in the
        // same bucket.
        case Kind::Integer: return std::hash<double>{}(static_cast<double>(std::get<std::int64_t>(m_value)));
        case Kind::Number: return std::hash<double>{}(std::get<double>(m_value));
        case Kind::String: return std::hash<std::string>{}(std::get<std::string>(m_value));
        case Kind::Object: return std::hash<const void*>{}(std::get<Ref<Object>>(m_value).get());
        case Kind::Script: return std::hash<const void*>{}(std::get<Ref<ScriptValue>>(m_value)->identity());
    }
    return 0;
}

} // namespace Engine
