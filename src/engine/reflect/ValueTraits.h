/*
 * Turns C++ values into Variants or JSON and back through one ValueTraits specialization per kind
 * of type, picked at compile time. Wrappers such as vector and optional hand each element to the
 * traits of its own type, so support, names and conversions nest. Described structs run their own
 * Describe against a JSON writer or reader, which forwards each field to that field's traits. A
 * LoadContext pointer travels down every FromJson call, but only the Ref traits use it. Bad
 * Variant input is reported by ArgumentException in the checks made here, while mismatched JSON
 * mostly surfaces as the JSON library's own exceptions.
 */
#pragma once
// How a C++ value type crosses into by-name access (Variant) and documents (JSON).
// Include only from .cpp files: it pulls in the JSON library.
#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Exceptions.h"
#include "engine/base/Variant.h"
#include "engine/object/Object.h"

namespace Engine {

// Handed to FromJson by pointer, and the pointer may be null: references then read as null instead
// of being resolved.
struct LoadContext {
    virtual ~LoadContext() = default;
    // Resolves a reference written in a document to an object (or null).
    virtual Ref<Object> Resolve(const nlohmann::json& reference) const = 0;
};

// Delegate arguments are often declared as const references; stripping these lets `const
// std::string&` find the traits of `std::string`.
template <class T>
using Bare = std::remove_cvref_t<T>;

// The fallback for types without a specialization. It has no conversions, only the flag, and since
// vector and optional test the flag of their element type, a vector of an unsupported type is
// unsupported too. The second parameter exists for the enable_if conditions below.
template <class T, class = void>
struct ValueTraits {
    static constexpr bool supported = false;
};

// A plain struct described with a static Describe(registrar) reads and writes as a JSON object.
template <class T>
concept DescribedStruct = requires { typename T::IsDescribedStruct; } && !std::is_base_of_v<Object, T>;

template <>
struct ValueTraits<bool> {
    static constexpr bool supported = true;
    static std::string Name() { return "boolean"; }
    static Variant ToVariant(bool v) { return Variant(v); }
    static bool FromVariant(const Variant& v) { return v.AsBool(); }
    static void ToJson(nlohmann::json& j, bool v) { j = v; }
    // The JSON library throws unless the value is a real boolean, so a 1 in a document is not
    // taken as true.
    static bool FromJson(const nlohmann::json& j, const LoadContext*) { return j.get<bool>(); }
};

// Covers every integral type but bool, which is integral to the language yet has its own form
// above.
template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool supported = true;
    static std::string Name() { return "integer"; }
    static Variant ToVariant(T v) { return Variant(static_cast<long long>(v)); }
    // Variants carry 64-bit signed integers, so a narrower T needs a range check before the cast.
    // For an 8-bit unsigned T, 300 exceeds 255 and -1 is below 0, and both throw rather than wrap.
    static T FromVariant(const Variant& v) {
        std::int64_t i = v.AsInteger();
        // The lower bound has to be tested first: it rejects negative values before the unsigned
        // branch casts to uint64, where -1 would turn into the largest value and pass for a 64-bit
        // T.
        if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::is_unsigned_v<T> ? static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max()
                                   : i > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            throw ArgumentException("integer out of range");
        return static_cast<T>(i);
    }
    static void ToJson(nlohmann::json& j, T v) { j = v; }
    static T FromJson(const nlohmann::json& j, const LoadContext*) { return j.get<T>(); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool supported = true;
    static std::string Name() { return "number"; }
    static Variant ToVariant(T v) { return Variant(static_cast<double>(v)); }
    static T FromVariant(const Variant& v) { return static_cast<T>(v.AsNumber()); }
    static void ToJson(nlohmann::json& j, T v) { j = v; }
    static T FromJson(const nlohmann::json& j, const LoadContext*) { return j.get<T>(); }
};

// An enumeration whose header offers `EnumNames(value)` (found by argument-dependent lookup: a
// list of {name, value} pairs) is written by name in documents; numbers are read as well.
template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T v) {
    { EnumNames(v).begin()->first } -> std::convertible_to<const char*>;
};

// By-name access sees an enumeration as its number; only documents use the names, and only when
// EnumNames exists for the type.
template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool supported = true;
    using U = std::underlying_type_t<T>;
    static std::string Name() { return "integer"; }
    static Variant ToVariant(T v) { return Variant(static_cast<long long>(v)); }
    // Going through the underlying type's traits applies its range check. A number that fits but
    // matches no enumerator is still accepted.
    static T FromVariant(const Variant& v) { return static_cast<T>(ValueTraits<U>::FromVariant(v)); }
    static void ToJson(nlohmann::json& j, T v) {
        if constexpr (NamedEnum<T>) {
            // The argument only selects the overload and supplies the value to look for. If two
            // names share a value, the first one listed is written; a value with no name falls
            // through to the number below.
            for (const auto& [name, value] : EnumNames(v))
                if (value == v) {
                    j = name;
                    return;
                }
        }
        j = static_cast<U>(v);
    }
    // Strings are matched exactly, case included, and an unknown one throws. Anything else is read
    // as the underlying number, which also covers values that ToJson found no name for.
    static T FromJson(const nlohmann::json& j, const LoadContext*) {
        if constexpr (NamedEnum<T>) {
            if (j.is_string()) {
                const std::string& text = j.get_ref<const std::string&>();
                // T{} merely selects the EnumNames overload; its value plays no part in the
                // search.
                for (const auto& [name, value] : EnumNames(T{}))
                    if (text == name) return value;
                throw ArgumentException("unknown name '" + text + "'");
            }
        }
        return static_cast<T>(j.get<U>());
    }
};

template <>
struct ValueTraits<std::string> {
    static constexpr bool supported = true;
    static std::string Name() { return "string"; }
    static Variant ToVariant(const std::string& v) { return Variant(v); }
    static std::string FromVariant(const Variant& v) { return v.AsString(); }
    static void ToJson(nlohmann::json& j, const std::string& v) { j = v; }
    static std::string FromJson(const nlohmann::json& j, const LoadContext*) { return j.get<std::string>(); }
};

// Whether a field of type T holds object references that a destroyed object should drop.
template <class T>
struct HoldsReferences : std::false_type {};
// True only when the pointee derives from Object, so a Ref to some other type is not treated as an
// object reference.
template <class T>
struct HoldsReferences<Ref<T>> : std::is_base_of<Object, T> {};
// Containers ask their element type, so nesting works: a vector of optional Refs resolves to the
// Ref case and is true.
template <class T>
struct HoldsReferences<std::vector<T>> : HoldsReferences<T> {};
template <class T>
struct HoldsReferences<std::optional<T>> : HoldsReferences<T> {};
// What a Variant holds is known only at run time, so a field of this type has to count as holding
// references.
template <>
struct HoldsReferences<Variant> : std::true_type {};

// A value with every object reference in it passed through `remap`.
template <class F, class Remap>
F RemapReferences(const F& value, const Remap& remap) {
    // The branches tell types apart by shape, not by name: a Variant first, then anything with an
    // element_type (a Ref), then anything with has_value (an optional), and what is left is
    // treated as a vector. A new kind of reference holder needs a branch of its own unless it fits
    // one of these shapes.
    if constexpr (std::is_same_v<F, Variant>) {
        return value.IsObject() ? Variant(remap(value.AsObject())) : value;
    } else if constexpr (requires { typename F::element_type; }) {
        // remap deals in Ref<Object>, so its result is cast back to the field's type. If it
        // returns an object of an unrelated type, the cast yields null. A null reference never
        // reaches remap.
        return value ? std::dynamic_pointer_cast<typename F::element_type>(remap(value)) : nullptr;
    } else if constexpr (requires { value.has_value(); }) {
        return value ? F(RemapReferences(*value, remap)) : F();
    } else {
        // Elements keep their order and count; a reference remapped to null stays in the list as a
        // null entry.
        F out;
        out.reserve(value.size());
        for (const auto& e : value) out.push_back(RemapReferences(e, remap));
        return out;
    }
}

// Any value ("any object"): passed through as it is.
template <>
struct ValueTraits<Variant> {
    static constexpr bool supported = true;
    static std::string Name() { return "any"; }
    static Variant ToVariant(const Variant& v) { return v; }
    static Variant FromVariant(const Variant& v) { return v; }
    static void ToJson(nlohmann::json& j, const Variant& v) {
        switch (v.kind()) {
            case Variant::Kind::Bool: j = v.AsBool(); break;
            case Variant::Kind::Integer: j = v.AsInteger(); break;
            case Variant::Kind::Number: j = v.AsNumber(); break;
            case Variant::Kind::String: j = v.AsString(); break;
            // Every other kind, object references included, is written as null and so reads back
            // as an empty Variant.
            default: j = nullptr; break;
        }
    }
    static Variant FromJson(const nlohmann::json& j, const LoadContext*) {
        if (j.is_boolean()) return Variant(j.get<bool>());
        // The integer test must precede is_number, which is true for integers as well. This way 3
        // comes back as an integer and 3.0 as a number.
        if (j.is_number_integer()) return Variant(j.get<long long>());
        if (j.is_number()) return Variant(j.get<double>());
        if (j.is_string()) return Variant(j.get<std::string>());
        // Null, arrays and objects all end up as an empty Variant.
        return Variant();
    }
};

// A host object passed by pointer (callbacks hand out the object they concern).
template <class T>
struct ValueTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr bool supported = true;
    static std::string Name() { return T::StaticType().name(); }
    // The raw pointer is exchanged for a Ref to the same object before it is boxed; null becomes
    // an empty Variant.
    static Variant ToVariant(T* v) { return v ? Variant(v->template SelfRef<T>()) : Variant(); }
    static T* FromVariant(const Variant& v) {
        if (v.IsEmpty()) return nullptr;
        auto r = v.As<T>();
        if (!r) throw ArgumentException(Name() + " expected");
        // The result owns nothing and `r` lets go on return, so something else must keep the
        // object alive while the pointer is used.
        return r.get();
    }
    static void ToJson(nlohmann::json& j, T*) { j = nullptr; }
    static T* FromJson(const nlohmann::json&, const LoadContext*) { return nullptr; }
};

// A callback. A script function becomes a delegate whose identity is the function's own,
// so passing the same function again names the same callback.
template <class R, class... A>
struct ValueTraits<Delegate<R(A...)>> {
    static constexpr bool supported = true;
    static std::string Name() { return "function"; }
    // A delegate cannot be turned back into a script function, so reading one by name gives an
    // empty value.
    static Variant ToVariant(const Delegate<R(A...)>&) { return Variant(); }
    // An empty value gives a null delegate, which lets a script clear a callback; any other value
    // that is not a script one throws.
    static Delegate<R(A...)> FromVariant(const Variant& v) {
        if (v.IsEmpty()) return nullptr;
        if (!v.IsScript()) throw ArgumentException("function expected");
        Ref<ScriptValue> fn = v.AsScript();
        DelegateKey key = DelegateKey::Script(fn->identity());
        // The lambda captures `fn` by value, so the script function lives as long as some copy of
        // the delegate does.
        return Delegate<R(A...)>(key, [fn](A... args) -> R {
            // Each argument is boxed by the traits of its bare type. The array lives on this stack
            // frame, so the span passed to Invoke is valid only during the call.
            std::array<Variant, sizeof...(A)> boxed{ValueTraits<Bare<A>>::ToVariant(args)...};
            Variant result = fn->Invoke(std::span<const Variant>(boxed.data(), boxed.size()));
            // For a void callback the script's result is dropped. Otherwise it must convert to R,
            // and a mismatch throws out of the delegate call.
            if constexpr (!std::is_void_v<R>) return ValueTraits<Bare<R>>::FromVariant(result);
        });
    }
    static void ToJson(nlohmann::json& j, const Delegate<R(A...)>&) { j = nullptr; }
    static Delegate<R(A...)> FromJson(const nlohmann::json&, const LoadContext*) { return nullptr; }
};

// An absent value: null in both forms.
template <class T>
struct ValueTraits<std::optional<T>, std::enable_if_t<ValueTraits<T>::supported>> {
    static constexpr bool supported = true;
    // The suffixes add up from the inside out: an optional integer is "integer?", and a vector of
    // those is "integer?[]".
    static std::string Name() { return ValueTraits<T>::Name() + "?"; }
    static Variant ToVariant(const std::optional<T>& v) { return v ? ValueTraits<T>::ToVariant(*v) : Variant(); }
    static std::optional<T> FromVariant(const Variant& v) {
        if (v.IsEmpty()) return std::nullopt;
        return ValueTraits<T>::FromVariant(v);
    }
    static void ToJson(nlohmann::json& j, const std::optional<T>& v) {
        if (v)
            ValueTraits<T>::ToJson(j, *v);
        else
            j = nullptr;
    }
    static std::optional<T> FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (j.is_null()) return std::nullopt;
        return ValueTraits<T>::FromJson(j, c);
    }
};

template <class T>
struct ValueTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr bool supported = true;
    static std::string Name() { return T::StaticType().name(); }
    static Variant ToVariant(const Ref<T>& v) { return Variant(v); }
    static Ref<T> FromVariant(const Variant& v) {
        if (v.IsEmpty()) return nullptr;
        auto r = v.As<T>();
        if (!r) throw ArgumentException(Name() + " expected");
        return r;
    }
    static void ToJson(nlohmann::json& j, const Ref<T>&) { j = nullptr; }  // written by the document writer
    // Without a context there is nothing to look the reference up in, so the result is null. An
    // object of the wrong type also becomes null here, whereas FromVariant throws for it.
    static Ref<T> FromJson(const nlohmann::json& j, const LoadContext* c) {
        if (j.is_null() || !c) return nullptr;
        return std::dynamic_pointer_cast<T>(c->Resolve(j));
    }
};

template <class T>
struct ValueTraits<std::vector<T>, std::enable_if_t<ValueTraits<T>::supported>> {
    static constexpr bool supported = true;
    static std::string Name() { return ValueTraits<T>::Name() + "[]"; }
    // Both Variant directions throw at run time instead of failing to compile, so list fields can
    // still be registered and used in documents.
    static Variant ToVariant(const std::vector<T>&) { throw ArgumentException("lists have no variant form"); }
    static std::vector<T> FromVariant(const Variant&) { throw ArgumentException("lists have no variant form"); }
    static void ToJson(nlohmann::json& j, const std::vector<T>& v) {
        j = nlohmann::json::array();
        for (const auto& e : v) {
            nlohmann::json item;
            ValueTraits<T>::ToJson(item, e);
            j.push_back(std::move(item));
        }
    }
    // Null reads as an empty list. The JSON library iterates a lone scalar as a single element, so
    // 5 reads the same as [5].
    static std::vector<T> FromJson(const nlohmann::json& j, const LoadContext* c) {
        std::vector<T> out;
        if (j.is_null()) return out;
        out.reserve(j.size());
        for (const auto& e : j) out.push_back(ValueTraits<T>::FromJson(e, c));
        return out;
    }
};

// Walks a described struct's fields for the JSON form.
template <class S>
struct StructJsonWriter {
    // Passed to Describe in place of a registrar, so it must accept the same calls. It holds
    // references only and is meant to live just for that one call.
    const S& value;
    nlohmann::json& out;
    template <class F>
    StructJsonWriter& field(const char* name, F S::*member) {
        // Indexing creates the key with a null value, which the field's traits then overwrite.
        ValueTraits<F>::ToJson(out[name], value.*member);
        return *this;
    }
    // Properties and methods are accepted and ignored, so one Describe serves here as well, and
    // only fields reach the document. Returning *this keeps chained calls working.
    template <class... A>
    StructJsonWriter& property(A&&...) { return *this; }
    template <class... A>
    StructJsonWriter& method(A&&...) { return *this; }
};

template <class S>
struct StructJsonReader {
    S& value;
    const nlohmann::json& in;
    const LoadContext* context;
    template <class F>
    StructJsonReader& field(const char* name, F S::*member) {
        // A missing key leaves the member as it was, so documents may omit fields and keep their
        // defaults. A key that is present but null still goes to the field's traits.
        auto it = in.find(name);
        if (it != in.end()) value.*member = ValueTraits<F>::FromJson(*it, context);
        return *this;
    }
    template <class... A>
    StructJsonReader& property(A&&...) { return *this; }
    template <class... A>
    StructJsonReader& method(A&&...) { return *this; }
};

template <DescribedStruct T>
struct ValueTraits<T> {
    static constexpr bool supported = true;
    static std::string Name() { return "table"; }
    static Variant ToVariant(const T&) { throw ArgumentException("structs have no variant form"); }
    static T FromVariant(const Variant&) { throw ArgumentException("structs have no variant form"); }
    static void ToJson(nlohmann::json& j, const T& v) {
        // Starting from an object means a struct without fields is written as {} rather than null.
        j = nlohmann::json::object();
        StructJsonWriter<T> w{v, j};
        T::Describe(w);
    }
    static T FromJson(const nlohmann::json& j, const LoadContext* c) {
        // Value initialization applies the struct's own member defaults, which remain for absent
        // fields. Input that is not an object returns those defaults without an error, and keys
        // the struct does not describe are ignored.
        T v{};
        if (!j.is_object()) return v;
        StructJsonReader<T> r{v, j, c};
        T::Describe(r);
        return v;
    }
};

} // namespace Engine

#include "engine/reflect/MathTraits.h"
