#pragma once
// A type description: a class's name, base, how to create it, and its fields, properties and
// methods by name. One description serves documents (fields by name), by-name member access
// and the script binding, which builds its own typed thunks from the same registration.
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Variant.h"

namespace Engine {

class Object;
struct LoadContext;  // resolves object references while a document is read

enum class MemberKind { Field, Property, Method, StaticMethod, StaticProperty };

struct MemberInfo {
    // Names are produced on demand: a type may name itself in its own members.
    using NameFn = std::string (*)();

    std::string name;
    MemberKind kind = MemberKind::Field;
    NameFn type = nullptr;              // value type, or the result type of a method
    std::vector<NameFn> parameters;
    bool readOnly = false;

    std::string typeName() const { return type ? type() : std::string("nil"); }
    std::vector<std::string> parameterTypes() const {
        std::vector<std::string> out;
        for (NameFn f : parameters) out.push_back(f());
        return out;
    }

    // By-name access; empty where not supported. Static members ignore the object.
    std::function<Variant(const Object*)> get;
    std::function<void(Object*, const Variant&)> set;
    std::function<Variant(Object*, std::span<const Variant>)> invoke;

    // Document form of a field.
    std::function<void(const Object&, nlohmann::json&)> save;
    std::function<void(Object&, const nlohmann::json&, const LoadContext*)> load;
    // Fields holding object references: drops them (a destroyed object lets go of what it
    // referenced, so objects that refer to each other are freed).
    std::function<void(Object&)> clearReferences;
    // Fields holding object references: copies the field from one object to another, passing
    // every reference through `remap` (copies of a hierarchy point at each other, not back).
    using Remap = std::function<Ref<Object>(const Ref<Object>&)>;
    std::function<void(const Object& from, Object& to, const Remap& remap)> copyReferences;
};

class TypeInfo {
public:
    using Factory = Ref<Object> (*)();

    TypeInfo(std::string name, const TypeInfo* base, Factory factory);
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    const std::string& name() const { return m_name; }
    const TypeInfo* base() const { return m_base; }
    bool CanCreate() const { return m_factory != nullptr; }
    Ref<Object> Create() const;

    bool IsA(const TypeInfo& other) const;

    // Own members, in registration order.
    const std::vector<MemberInfo>& members() const { return m_members; }
    // Looks in this type, then its bases.
    const MemberInfo* FindMember(std::string_view name) const;
    // Every field of the type and its bases, base fields first.
    std::vector<const MemberInfo*> AllFields() const;

    MemberInfo& AddMember(MemberInfo member);
    MemberInfo& LastMember() { return m_members.back(); }

    static const TypeInfo* Find(std::string_view name);
    static std::vector<const TypeInfo*> All();

private:
    std::string m_name;
    const TypeInfo* m_base;
    Factory m_factory;
    std::vector<MemberInfo> m_members;
};

// Member access by name through the description; throws ArgumentException on unknown names.
Variant GetMember(const Object& obj, std::string_view name);
void SetMember(Object& obj, std::string_view name, const Variant& value);
Variant InvokeMember(Object& obj, std::string_view name, std::span<const Variant> args);

} // namespace Engine
