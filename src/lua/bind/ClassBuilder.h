#pragma once
// The script registrar: walks a class's Describe(registrar) - the same description that
// documents and by-name access use - and records a typed thunk for every member.
// Include only from .cpp files.
//
//   // next to CORVANE_DEFINE_TYPE(ScheduleService, "ScheduleService"):
//   CORVANE_LUA_EXPORT(ScheduleService)
//
//   // a class without a type description (static members only):
//   CORVANE_LUA_EXPORT_STATIC(Time, "Time", [](auto& r) { r.property("deltaTime", &Time::deltaTime); })
//
// Same-named methods are overloads, chosen per call by argument count and types. A static
// method named "New" also answers Class(...).
#include <functional>
#include <string>
#include <type_traits>

#include "lua/bind/ClassRegistry.h"
#include "lua/bind/Thunks.h"

namespace Engine::Lua {

namespace detail {

template <class P>
const void* Keep(P p) {
    return new P(p);  // member data live as long as the process, like the registry
}

template <class... A>
std::vector<ExportedParameter> Parameters() {
    return {ExportedParameter{"", Arg<A>::Name()}...};
}

template <class R>
std::string ResultName() {
    if constexpr (std::is_void_v<R>)
        return "";
    else if constexpr (std::is_base_of_v<Object, Bare<R>>)
        return Bare<R>::StaticType().name();
    else
        return Stack<Bare<R>>::Name();
}

template <class Fn>
struct Signature;
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
    static std::vector<ExportedParameter> Parameters() { return detail::Parameters<A...>(); }
    static std::string Result() { return ResultName<R>(); }
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    static std::vector<ExportedParameter> Parameters() { return detail::Parameters<A...>(); }
    static std::string Result() { return ResultName<R>(); }
};

template <class G>
std::string ValueName() {
    if constexpr (std::is_base_of_v<Object, Bare<G>>)
        return Bare<G>::StaticType().name();
    else
        return Stack<Bare<G>>::Name();
}

} // namespace detail

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ExportedClass& cls) : m_class(cls) {}

    template <class C, class F>
    ClassBuilder& field(const char* name, F C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        ExportedMember& m = Add(name, ExportKind::Property);
        m.type = detail::ValueName<F>();
        m.getter = &FieldThunk<T, C, F>::Get;
        m.setter = &FieldThunk<T, C, F>::Set;
        m.getterData = m.setterData = detail::Keep(member);
        return *this;
    }

    template <class C, class G>
    ClassBuilder& property(const char* name, G (C::*getter)() const) {
        ExportedMember& m = Add(name, ExportKind::Property);
        m.type = detail::ValueName<G>();
        m.getter = &GetterThunk<T, G (C::*)() const>::Get;
        m.getterData = detail::Keep(getter);
        return *this;
    }

    template <class C, class G, class C2, class S>
    ClassBuilder& property(const char* name, G (C::*getter)() const, void (C2::*setter)(S)) {
        property(name, getter);
        ExportedMember& m = *Find(name);
        m.setter = &SetterThunk<T, void (C2::*)(S)>::Set;
        m.setterData = detail::Keep(setter);
        return *this;
    }

    template <class G>
    ClassBuilder& property(const char* name, G (*getter)()) {
        ExportedMember& m = Add(name, ExportKind::StaticProperty);
        m.type = detail::ValueName<G>();
        m.getter = &GetterThunk<T, G (*)()>::Get;
        m.getterData = detail::Keep(getter);
        return *this;
    }

    template <class G, class S>
    ClassBuilder& property(const char* name, G (*getter)(), void (*setter)(S)) {
        property(name, getter);
        ExportedMember& m = *Find(name);
        m.setter = &SetterThunk<T, void (*)(S)>::Set;
        m.setterData = detail::Keep(setter);
        return *this;
    }

    template <class C, class R, class... A>
    ClassBuilder& method(const char* name, R (C::*fn)(A...)) {
        return AddOverload<R (C::*)(A...)>(name, ExportKind::Method, fn, 2);
    }
    template <class C, class R, class... A>
    ClassBuilder& method(const char* name, R (C::*fn)(A...) const) {
        return AddOverload<R (C::*)(A...) const>(name, ExportKind::Method, fn, 2);
    }
    template <class R, class... A>
    ClassBuilder& method(const char* name, R (*fn)(A...)) {
        return AddOverload<R (*)(A...)>(name, ExportKind::StaticMethod, fn, 1);
    }

    // A free function taking the object first, called as obj:Name(...) (host conveniences
    // that are not members, such as adding a component by type name).
    template <class R, class Self, class... A>
    ClassBuilder& extension(const char* name, R (*fn)(Self, A...)) {
        ExportedMember* m = Find(name);
        if (!m || m->kind != ExportKind::Method) m = &Add(name, ExportKind::Method);
        using Fn = R (*)(Self, A...);
        ExportedOverload o;
        o.invoke = &ExtensionThunk<T, Fn>::Invoke;
        o.closure = &ClosureThunk<&ExtensionThunk<T, Fn>::Invoke>;
        o.data = detail::Keep(fn);
        o.match = &ExtensionThunk<T, Fn>::Match;
        o.first = 2;
        o.parameters = detail::Parameters<A...>();
        o.result = detail::ResultName<R>();
        m->overloads.push_back(std::move(o));
        return *this;
    }

    // An event scripts subscribe to: obj.name:Add(fn) / obj.name:Remove(fn).
    template <class C, class... E>
    ClassBuilder& event(const char* name, Event<E...>& (C::*accessor)()) {
        ExportedMember& m = Add(name, ExportKind::Event);
        m.type = Stack<Delegate<void(E...)>>::Name();  // the handler type
        m.getter = &EventThunk<T, Event<E...>& (C::*)()>::Get;
        m.getterData = detail::Keep(accessor);
        return *this;
    }
    template <class... E>
    ClassBuilder& event(const char* name, Event<E...>& (*accessor)()) {
        ExportedMember& m = Add(name, ExportKind::StaticEvent);
        m.type = Stack<Delegate<void(E...)>>::Name();
        m.getter = &EventThunk<T, Event<E...>& (*)()>::Get;
        m.getterData = detail::Keep(accessor);
        return *this;
    }

    // A Lua operator of a value type ("__add", "__eq", ...), from a static function; several
    // functions under one name are overloads (vector * number, number * vector).
    template <class R, class... A>
    ClassBuilder& meta(const char* name, R (*fn)(A...)) {
        return AddOverload<R (*)(A...)>(name, ExportKind::Metamethod, fn, 1);
    }

    ClassBuilder& summary(std::string text) {
        m_class.summary = std::move(text);
        return *this;
    }

private:
    ExportedMember* Find(const std::string& name) {
        for (auto& m : m_class.members)
            if (m.name == name) return &m;
        return nullptr;
    }

    ExportedMember& Add(const char* name, ExportKind kind) {
        if (ExportedMember* m = Find(name)) {
            m->kind = kind;
            return *m;
        }
        ExportedMember m;
        m.name = name;
        m.kind = kind;
        m_class.members.push_back(std::move(m));
        return m_class.members.back();
    }

    template <class Fn>
    ClassBuilder& AddOverload(const char* name, ExportKind kind, Fn fn, int first) {
        ExportedMember* m = Find(name);
        if (!m || (m->kind != ExportKind::Method && m->kind != ExportKind::StaticMethod &&
                   m->kind != ExportKind::Metamethod)) {
            m = &Add(name, kind);
        }
        ExportedOverload o;
        o.invoke = &MethodThunk<T, Fn>::Invoke;
        o.closure = &ClosureThunk<&MethodThunk<T, Fn>::Invoke>;
        o.data = detail::Keep(fn);
        o.match = &MethodThunk<T, Fn>::Match;
        o.first = first;
        o.parameters = detail::Signature<Fn>::Parameters();
        o.result = detail::Signature<Fn>::Result();
        m->overloads.push_back(std::move(o));
        if (kind == ExportKind::StaticMethod && std::string(name) == "New") m_class.constructible = true;
        return *this;
    }

    ExportedClass& m_class;
};

template <class T>
std::string ExportedBaseName() {
    if constexpr (requires { typename T::BaseType; }) {
        if constexpr (!std::is_same_v<typename T::BaseType, void>) return T::BaseType::StaticType().name();
    }
    return "";
}

// Registers a described host class under its type name.
template <class T>
bool ExportClass() {
    ExportedClass cls;
    cls.type = &T::StaticType();
    cls.name = cls.type->name();
    cls.base = ExportedBaseName<T>();
    ClassBuilder<T> builder(cls);
    T::Describe(builder);
    ClassRegistry::Add(std::move(cls));
    return true;
}

// Registers a class by a description given here (static classes, value types, host types
// whose description lives elsewhere).
template <class T, class Describe>
bool ExportClassAs(const char* name, Describe describe, std::string base = {}) {
    ExportedClass cls;
    cls.name = name;
    cls.base = std::move(base);
    if constexpr (std::is_base_of_v<Object, T>) cls.type = &T::StaticType();
    if constexpr (requires { LuaValueName<T>::Name(); }) cls.valueSlot = ValueSlot<T>();
    ClassBuilder<T> builder(cls);
    describe(builder);
    ClassRegistry::Add(std::move(cls));
    return true;
}

// An enumeration as a table of named integers.
template <class E>
bool ExportEnum(const char* name, std::initializer_list<std::pair<const char*, E>> values) {
    ExportedEnum e;
    e.name = name;
    for (const auto& [n, v] : values) e.values.emplace_back(n, static_cast<std::int64_t>(v));
    ClassRegistry::Add(std::move(e));
    return true;
}

} // namespace Engine::Lua

#define CORVANE_LUA_CONCAT_(a, b) a##b
#define CORVANE_LUA_CONCAT(a, b) CORVANE_LUA_CONCAT_(a, b)

// Exports a described class (its Describe must be visible here) to every Lua environment.
#define CORVANE_LUA_EXPORT(Type)                                                                  \
    namespace {                                                                                   \
    [[maybe_unused]] const bool CORVANE_LUA_CONCAT(corvane_lua_export_, __LINE__) =               \
        ::Engine::Lua::ExportClass<Type>();                                                       \
    }

// Exports a class with a description written here: CORVANE_LUA_EXPORT_AS(Type, "Name", fn).
#define CORVANE_LUA_EXPORT_AS(Type, Name, ...)                                                    \
    namespace {                                                                                   \
    [[maybe_unused]] const bool CORVANE_LUA_CONCAT(corvane_lua_export_, __LINE__) =               \
        ::Engine::Lua::ExportClassAs<Type>(Name, __VA_ARGS__);                                    \
    }
