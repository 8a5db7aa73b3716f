/*
 * Keeps the registry of types by name and finds and uses their members at run time. Each TypeInfo
 * enters itself in the registry when constructed and links to its base, so member lookups walk
 * from a type up that chain. GetMember, SetMember and InvokeMember find a member through Require
 * and throw ArgumentException when it is absent or lacks the needed function.
 */
#include "engine/reflect/TypeInfo.h"

#include <map>
#include <mutex>

#include "engine/base/Exceptions.h"
#include "engine/object/Object.h"

namespace Engine {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, const TypeInfo*, std::less<>> byName;
};
// A function-local static is built on first use. Types register while other files' statics are
// being initialized, when a namespace-level object here might not exist yet.
Registry& TheRegistry() {
    static Registry r;
    return r;
}
} // namespace

// The registry keeps a bare pointer that is never removed, so a TypeInfo has to outlive every
// lookup. A second type with the same name replaces the first.
TypeInfo::TypeInfo(std::string name, const TypeInfo* base, Factory factory)
    : m_name(std::move(name)), m_base(base), m_factory(factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.byName[m_name] = this;
}

Ref<Object> TypeInfo::Create() const {
    if (!m_factory) throw InvalidOperationException("type '" + m_name + "' cannot be created by name");
    return m_factory();
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->m_base)
        if (t == &other) return true;
    return false;
}

// The derived class is searched before its bases, so a redeclared name hides the inherited one.
const MemberInfo* TypeInfo::FindMember(std::string_view name) const {
    for (const TypeInfo* t = this; t; t = t->m_base)
        for (const MemberInfo& m : t->m_members)
            if (m.name == name) return &m;
    return nullptr;
}

// The chain is collected from the derived class upwards and walked backwards, so base fields come
// first and each class keeps the order of its Describe.
std::vector<const MemberInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->m_base) chain.push_back(t);
    std::vector<const MemberInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const MemberInfo& m : (*it)->m_members)
            if (m.kind == MemberKind::Field) out.push_back(&m);
    return out;
}

MemberInfo& TypeInfo::AddMember(MemberInfo member) {
    m_members.push_back(std::move(member));
    return m_members.back();
}

const TypeInfo* TypeInfo::Find(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

// Returns a copy, ordered by name, so the caller can walk it without holding the lock.
std::vector<const TypeInfo*> TypeInfo::All() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<const TypeInfo*> out;
    for (auto& [_, t] : r.byName) out.push_back(t);
    return out;
}

namespace {
const MemberInfo& Require(const Object& obj, std::string_view name) {
    const MemberInfo* m = obj.GetTypeInfo().FindMember(name);
    if (!m) throw ArgumentException("'" + obj.GetTypeInfo().name() + "' has no member '" + std::string(name) + "'");
    return *m;
}
} // namespace

Variant GetMember(const Object& obj, std::string_view name) {
    const MemberInfo& m = Require(obj, name);
    if (!m.get) throw ArgumentException("member '" + std::string(name) + "' cannot be read");
    return m.get(&obj);
}

void SetMember(Object& obj, std::string_view name, const Variant& value) {
    const MemberInfo& m = Require(obj, name);
    if (!m.set) throw ArgumentException("member '" + std::string(name) + "' cannot be written");
    m.set(&obj, value);
}

Variant InvokeMember(Object& obj, std::string_view name, std::span<const Variant> args) {
    const MemberInfo& m = Require(obj, name);
    if (!m.invoke) throw ArgumentException("member '" + std::string(name) + "' is not a method");
    return m.invoke(&obj, args);
}

} // namespace Engine
