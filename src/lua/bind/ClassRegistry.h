#pragma once
// Every class, enumeration and global function exported to scripts, as registered at start-up.
// Each Lua environment builds its metatables and class tables from this list; the API-stub
// writer reads the same list, so editors see exactly what scripts get.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace Engine {
class TypeInfo;
}

namespace Engine::Lua {

using CFunction = int (*)(lua_State*);
// A typed thunk with its member data (the member pointer it calls): the stack holds the
// arguments (self first for instance members; for setters: self, key, value).
using Invoker = int (*)(lua_State*, const void* data);
// How well the arguments on the stack (from `first` on) fit an overload: 0 = not at all.
using MatchFunction = int (*)(lua_State*, int first);

enum class ExportKind {
    Method,          // obj:Name(...)
    StaticMethod,    // Class.Name(...)
    Property,        // obj.name, obj.name = v (fields too)
    StaticProperty,  // Class.name, Class.name = v
    Event,           // obj.name:Add(fn) / obj.name:Remove(fn)
    StaticEvent,     // Class.name:Add(fn) / Class.name:Remove(fn)
    Constant,        // Class.name, read only, set once
    Metamethod,      // operators of value types ("__add", "__eq", "__tostring", ...)
};

struct ExportedParameter {
    std::string name;  // may be empty: the stub writer then numbers it
    std::string type;  // Lua type name: "number", "integer", "string", "boolean", "any",
                       // "fun(a: integer)", a class name, "T[]", "T?" ...
};

struct ExportedOverload {
    Invoker invoke = nullptr;
    CFunction closure = nullptr;  // the same call as a C closure whose upvalue 1 is `data`
    const void* data = nullptr;
    MatchFunction match = nullptr;
    int first = 1;                // stack index of the first argument (2 for instance methods)
    std::vector<ExportedParameter> parameters;  // without self
    std::string result;                          // empty: no result
};

struct ExportedMember {
    std::string name;
    ExportKind kind = ExportKind::Method;
    std::vector<ExportedOverload> overloads;  // methods; in registration order
    Invoker getter = nullptr;                 // properties and events
    Invoker setter = nullptr;                 // null: read only
    const void* getterData = nullptr;
    const void* setterData = nullptr;
    std::string type;                         // value type of properties, constants and events
};

struct ExportedClass {
    std::string name;  // global name in scripts
    std::string base;  // exported base class, or empty
    const TypeInfo* type = nullptr;  // host object classes; null for static-only classes
    int valueSlot = -1;              // value types (vectors, colours, ...): their slot
    bool constructible = false;      // Class(...) calls the static method "New"
    std::vector<ExportedMember> members;
    std::string summary;  // one line for the stubs, may be empty

    const ExportedMember* Find(const std::string& member) const;
};

struct ExportedEnum {
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> values;
};

class ClassRegistry {
public:
    static void Add(ExportedClass cls);
    static void Add(ExportedEnum e);
    static const std::vector<ExportedClass>& Classes();
    static const std::vector<ExportedEnum>& Enums();
    static const ExportedClass* Find(const std::string& name);
    static const ExportedClass* Find(const TypeInfo& type);  // exact type only
};

} // namespace Engine::Lua
