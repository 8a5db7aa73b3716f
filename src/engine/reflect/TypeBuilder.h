/*
 * Turns a class's member pointers into MemberInfo records whose type-erased functions work on a
 * plain Object. BuildType creates the TypeInfo, linked to that of the base class, and runs
 * Describe with a TypeBuilder that adds one record per described member, events excepted. Values
 * cross the boundary through ValueTraits, as a Variant for access by name and as JSON for
 * documents. The instance functions cast the Object to T without a check, so they must be given a
 * T. CORVANE_DEFINE_TYPE keeps the result in a function-local static, so each type is built once,
 * on first use.
 */
#pragma once
// Builds a TypeInfo from a class's Describe(registrar). Include only from .cpp files.
//
//   template <class R> void Settings::Describe(R& r) {
//       r.field("m_list", &Settings::m_list);
//       r.method("GetInt", &Settings::GetInt);
//       r.property("enabled", &Behaviour::enabled, &Behaviour::set_enabled);
//   }
//   CORVANE_DEFINE_TYPE(Settings, "Settings")
//
// The same Describe is walked by other registrars (the script binding) with the same
// member pointers, so every consumer sees one list of members.
#include <array>
#include <span>
#include <tuple>
#include <utility>

#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTraits.h"

namespace Engine {

namespace detail {

// Converts each argument to the parameter type at the same position and holds the results in a
// tuple. It indexes args without a bounds check, so CheckArity has to run first. The conversions
// are function arguments and may run in any order.
template <class... A, std::size_t... I>
std::tuple<Bare<A>...> ArgsFromVariants([[maybe_unused]] std::span<const Variant> args, std::index_sequence<I...>) {
    return std::tuple<Bare<A>...>(ValueTraits<Bare<A>>::FromVariant(args[I])...);
}

// The count must match exactly. Default arguments of the C++ function do not help, since a
// function pointer type does not carry them.
template <class... A>
void CheckArity(std::span<const Variant> args, const std::string& name) {
    if (args.size() != sizeof...(A))
        throw ArgumentException("wrong number of arguments to '" + name + "'");
}

template <class R, class Fn, class Tuple>
Variant CallAndBox(Fn&& fn, Tuple&& t) {
    // A void result cannot be passed to ToVariant, so such a call returns an empty Variant.
    if constexpr (std::is_void_v<R>) {
        std::apply(std::forward<Fn>(fn), std::forward<Tuple>(t));
        return Variant();
    } else {
        return ValueTraits<Bare<R>>::ToVariant(std::apply(std::forward<Fn>(fn), std::forward<Tuple>(t)));
    }
}

template <class R>
MemberInfo::NameFn ResultName() {
    if constexpr (std::is_void_v<R>)
        return nullptr;
    else
        return &ValueTraits<Bare<R>>::Name;
}

} // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : m_info(info) {}

    template <class C, class F>
    TypeBuilder& field(const char* name, F C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        using V = ValueTraits<F>;
        MemberInfo m;
        m.name = name;
        m.kind = MemberKind::Field;
        m.type = &V::Name;
        m.get = [member](const Object* o) { return V::ToVariant(static_cast<const T*>(o)->*member); };
        m.set = [member](Object* o, const Variant& v) { static_cast<T*>(o)->*member = V::FromVariant(v); };
        m.save = [member](const Object& o, nlohmann::json& j) { V::ToJson(j, static_cast<const T&>(o).*member); };
        m.load = [member](Object& o, const nlohmann::json& j, const LoadContext* c) {
            static_cast<T&>(o).*member = V::FromJson(j, c);
        };
        // Only types that hold references get these two hooks. Clearing assigns an empty value;
        // copying passes the source's value through RemapReferences with the caller's remap and
        // stores the result in the target.
        if constexpr (HoldsReferences<F>::value) {
            m.clearReferences = [member](Object& o) { static_cast<T&>(o).*member = F{}; };
            m.copyReferences = [member](const Object& from, Object& to, const MemberInfo::Remap& remap) {
                static_cast<T&>(to).*member = RemapReferences(static_cast<const T&>(from).*member, remap);
            };
        }
        m_info.AddMember(std::move(m));
        return *this;
    }

    // A field documents read and write through accessors (for state kept in another form).
    template <class C, class G, class C2, class S>
    TypeBuilder& field(const char* name, G (C::*getter)() const, void (C2::*setter)(S)) {
        using V = ValueTraits<Bare<S>>;
        // The setter's parameter supplies the type name and the conversion for writing, the
        // getter's result the one for reading, so the two types need not be the same.
        MemberInfo m;
        m.name = name;
        m.kind = MemberKind::Field;
        m.type = &V::Name;
        m.get = [getter](const Object* o) { return ValueTraits<Bare<G>>::ToVariant((static_cast<const T*>(o)->*getter)()); };
        m.set = [setter](Object* o, const Variant& v) { (static_cast<T*>(o)->*setter)(V::FromVariant(v)); };
        m.save = [getter](const Object& o, nlohmann::json& j) {
            ValueTraits<Bare<G>>::ToJson(j, (static_cast<const T&>(o).*getter)());
        };
        m.load = [setter](Object& o, const nlohmann::json& j, const LoadContext* c) {
            (static_cast<T&>(o).*setter)(V::FromJson(j, c));
        };
        m_info.AddMember(std::move(m));
        return *this;
    }

    template <class C, class G>
    TypeBuilder& property(const char* name, G (C::*getter)() const) {
        // Only the get function is filled in, so SetMember rejects the name.
        MemberInfo& m = AddProperty(name, getter);
        m.readOnly = true;
        return *this;
    }

    template <class C, class G, class C2, class S>
    TypeBuilder& property(const char* name, G (C::*getter)() const, void (C2::*setter)(S)) {
        // The load and save hooks are set here, but the kind stays Property, and
        // TypeInfo::AllFields returns only the Field kind, so ReadFields and WriteFields pass over
        // these members.
        MemberInfo& m = AddProperty(name, getter);
        using V = ValueTraits<Bare<S>>;
        m.set = [setter](Object* o, const Variant& v) { (static_cast<T*>(o)->*setter)(V::FromVariant(v)); };
        m.load = [setter](Object& o, const nlohmann::json& j, const LoadContext* c) {
            (static_cast<T&>(o).*setter)(V::FromJson(j, c));
        };
        m.save = [getter](const Object& o, nlohmann::json& j) {
            ValueTraits<Bare<G>>::ToJson(j, (static_cast<const T&>(o).*getter)());
        };
        return *this;
    }

    // A static property.
    template <class G>
    TypeBuilder& property(const char* name, G (*getter)()) {
        MemberInfo m;
        m.name = name;
        m.kind = MemberKind::StaticProperty;
        m.type = &ValueTraits<Bare<G>>::Name;
        m.readOnly = true;
        // There is no instance involved: the object pointer is ignored and may be null.
        m.get = [getter](const Object*) { return ValueTraits<Bare<G>>::ToVariant(getter()); };
        m_info.AddMember(std::move(m));
        return *this;
    }

    // Events are a script-side notion; documents and by-name access have no use for them.
    template <class... X>
    TypeBuilder& event(X&&...) {
        return *this;
    }

    // A static property scripts may set.
    template <class G, class S>
    TypeBuilder& property(const char* name, G (*getter)(), void (*setter)(S)) {
        // Adds the read-only form first, then opens up the record just stored. Nothing may be
        // added between the two steps, as LastMember would then name another record.
        property(name, getter);
        MemberInfo& m = m_info.LastMember();
        m.readOnly = false;
        m.set = [setter](Object*, const Variant& v) { setter(ValueTraits<Bare<S>>::FromVariant(v)); };
        return *this;
    }

    template <class C, class R, class... A>
    TypeBuilder& method(const char* name, R (C::*fn)(A...)) {
        // R and A are passed explicitly, since the generic lambda hides the parameter types that
        // AddMethod needs for checking and conversion.
        return AddMethod<R, A...>(name, MemberKind::Method, [fn](Object* o, auto&&... a) -> R {
            return (static_cast<T*>(o)->*fn)(std::forward<decltype(a)>(a)...);
        });
    }

    template <class C, class R, class... A>
    TypeBuilder& method(const char* name, R (C::*fn)(A...) const) {
        return AddMethod<R, A...>(name, MemberKind::Method, [fn](Object* o, auto&&... a) -> R {
            return (static_cast<const T*>(o)->*fn)(std::forward<decltype(a)>(a)...);
        });
    }

    template <class R, class... A>
    TypeBuilder& method(const char* name, R (*fn)(A...)) {
        return AddMethod<R, A...>(name, MemberKind::StaticMethod,
                                  [fn](Object*, auto&&... a) -> R { return fn(std::forward<decltype(a)>(a)...); });
    }

private:
    template <class C, class G>
    MemberInfo& AddProperty(const char* name, G (C::*getter)() const) {
        MemberInfo m;
        m.name = name;
        m.kind = MemberKind::Property;
        m.type = &ValueTraits<Bare<G>>::Name;
        m.get = [getter](const Object* o) {
            return ValueTraits<Bare<G>>::ToVariant((static_cast<const T*>(o)->*getter)());
        };
        return m_info.AddMember(std::move(m));
    }

    template <class R, class... A, class Call>
    TypeBuilder& AddMethod(const char* name, MemberKind kind, Call call) {
        MemberInfo m;
        m.name = name;
        m.kind = kind;
        m.type = detail::ResultName<R>();
        (m.parameters.push_back(&ValueTraits<Bare<A>>::Name), ...);
        std::string n = name;
        // Runs in a fixed order: count, conversion, call. The converted arguments stay in `values`
        // until the call returns, so parameters taken by reference remain valid throughout.
        m.invoke = [call, n](Object* o, std::span<const Variant> args) -> Variant {
            detail::CheckArity<A...>(args, n);
            auto values = detail::ArgsFromVariants<A...>(args, std::index_sequence_for<A...>{});
            // The explicit result type keeps a returned reference a reference; deduction would
            // turn it into a copy.
            return detail::CallAndBox<R>(
                [&](auto&&... a) -> R { return call(o, std::forward<decltype(a)>(a)...); }, std::move(values));
        };
        m_info.AddMember(std::move(m));
        return *this;
    }

    TypeInfo& m_info;
};

// Checks just that the call compiles; a class that fails it gets a TypeInfo without members of its
// own.
template <class T>
concept HasDescribe = requires(TypeBuilder<T>& b) { T::Describe(b); };

template <class T>
Ref<Object> CreateInstance() {
    return std::make_shared<T>();
}

template <class T>
const TypeInfo& BuildType(const char* name) {
    TypeInfo::Factory factory = nullptr;
    // Abstract types and those without a default constructor keep a null factory, and
    // TypeInfo::Create throws for them.
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) factory = &CreateInstance<T>;
    const TypeInfo* base = nullptr;
    // Asking the base for its StaticType builds and registers it first, whatever the order in
    // which the files' statics are initialized.
    if constexpr (!std::is_same_v<typename T::BaseType, void>) base = &T::BaseType::StaticType();
    auto* info = new TypeInfo(name, base, factory);  // lives for the whole run
    if constexpr (HasDescribe<T>) {
        TypeBuilder<T> builder(*info);
        T::Describe(builder);
    }
    return *info;
}

} // namespace Engine

// Defines Type::StaticType() and registers the type by name at start-up.
#define CORVANE_DEFINE_TYPE(Type, Name)                                    \
    const ::Engine::TypeInfo& Type::StaticType() {                         \
        static const ::Engine::TypeInfo& info = ::Engine::BuildType<Type>(Name); \
        return info;                                                       \
    }                                                                      \
    namespace {                                                            \
    [[maybe_unused]] const ::Engine::TypeInfo& corvane_type_registration_##Type = Type::StaticType(); \
    }
