#include "lua/bind/LuaEnv.h"

#include <algorithm>
#include <functional>
#include <map>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeInfo.h"
#include "lua/bind/ClassRegistry.h"
#include "lua/bind/SafeLibraries.h"
#include "lua/bind/Stack.h"
#include "lua/bind/StackGuard.h"
#include "lua/bind/Thunks.h"

namespace Engine::Lua {

namespace {

// Lets go of the object, leaving an empty box (the memory is Lua's): a script may call the
// finaliser by hand, more than once, and use the box afterwards, which then reads as destroyed.
int BoxGc(lua_State* L) {
    if (ObjectBox* box = ToBox(L, 1)) box->ref.reset();
    return 0;
}

int BoxToString(lua_State* L) {
    ObjectBox* box = ToBox(L, 1);
    if (!box || !IsLiveObject(box)) {
        lua_pushliteral(L, "null");
        return 1;
    }
    std::string s = box->type->name() + ": " + box->ref->name();
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

int IsNullFunction(lua_State* L) {
    int t = lua_type(L, 1);
    bool null = t == LUA_TNIL || t == LUA_TNONE;
    if (ObjectBox* box = ToBox(L, 1)) null = !IsLiveObject(box);
    lua_pushboolean(L, null);
    return 1;
}

// Calls one of several same-named overloads: the best fit by argument count and types.
int OverloadDispatch(lua_State* L) {
    const auto* m = static_cast<const ExportedMember*>(lua_touserdata(L, lua_upvalueindex(1)));
    const ExportedOverload* pick = nullptr;
    int best = 0;
    for (const auto& o : m->overloads) {
        int s = o.match(L, o.first);
        if (s > best) {
            best = s;
            pick = &o;
        }
    }
    if (!pick) {
        std::string got;
        int first = m->overloads.front().first;
        for (int i = first; i <= lua_gettop(L); ++i) got += std::string(i > first ? ", " : "") + luaL_typename(L, i);
        return luaL_error(L, "no overload of '%s' takes (%s)", m->name.c_str(), got.c_str());
    }
    return pick->invoke(L, pick->data);
}

void PushMethod(lua_State* L, const ExportedMember& m) {
    if (m.overloads.size() == 1) {
        lua_pushlightuserdata(L, const_cast<void*>(m.overloads.front().data));
        lua_pushcclosure(L, m.overloads.front().closure, 1);
    } else {
        lua_pushlightuserdata(L, const_cast<ExportedMember*>(&m));
        lua_pushcclosure(L, &OverloadDispatch, 1);
    }
}

// Reflection for members a class describes but does not export (upvalue 1: the member, 2: the
// type it was found on). The member casts its object to the class declaring it: an object of
// any other class is refused.
int ReflectedMethod(lua_State* L) {
    const auto* info = static_cast<const MemberInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    bool isStatic = info->kind == MemberKind::StaticMethod;
    Object* self = nullptr;
    int first = 1;
    if (!isStatic) {
        ObjectBox* box = ToBox(L, 1);
        if (!box || box->type->FindMember(info->name) != info) {
            const auto* owner = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
            RaiseTypeError(L, 1, owner->name());
        }
        if (!IsLiveObject(box)) RaiseDestroyed(L, 1, box->type->name());
        self = box->ref.get();
        first = 2;
    } else if (ToBox(L, 1)) {
        first = 2;  // called with ':'
    }
    std::vector<Variant> args;
    for (int i = first; i <= lua_gettop(L); ++i) args.push_back(ToVariant(L, i));
    return Protect(L, [&] {
        PushVariant(L, info->invoke(self, args));
        return 1;
    });
}

bool ReflectedIndex(lua_State* L, ObjectBox* box) {
    if (!box || !IsLiveObject(box) || lua_type(L, 2) != LUA_TSTRING) return false;
    const MemberInfo* info = box->type->FindMember(lua_tostring(L, 2));
    if (!info) return false;
    if (info->invoke) {
        lua_pushlightuserdata(L, const_cast<MemberInfo*>(info));
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(box->type));
        lua_pushcclosure(L, &ReflectedMethod, 2);
        return true;
    }
    if (!info->get) return false;
    Protect(L, [&] {
        PushVariant(L, info->get(box->ref.get()));
        return 1;
    });
    return true;
}

// obj.key: upvalue 1 maps names to methods (functions) or properties (light userdata).
int InstanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TLIGHTUSERDATA) {
        const auto* m = static_cast<const ExportedMember*>(lua_touserdata(L, -1));
        lua_settop(L, 2);
        return m->getter(L, m->getterData);
    }
    if (t != LUA_TNIL) return 1;
    lua_pop(L, 1);
    ObjectBox* box = ToBox(L, 1);
    if (box && !IsLiveObject(box)) RaiseDestroyed(L, 1, box->type->name());
    if (ReflectedIndex(L, box)) return 1;
    lua_pushnil(L);
    return 1;
}

// The member the key at 2 names in the table of upvalue 1, or null (nothing left pushed).
const ExportedMember* MemberOfKey(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* m = static_cast<const ExportedMember*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return m;
    }
    lua_pop(L, 1);
    return nullptr;
}

// An assignment (self or class, key, value) to a member: its setter, or the read-only error.
int AssignMember(lua_State* L, const ExportedMember& m) {
    lua_settop(L, 3);
    if (!m.setter) return luaL_error(L, "property '%s' is read only", m.name.c_str());
    return m.setter(L, m.setterData);
}

// obj.key = value: upvalue 1 maps names to settable members.
int InstanceNewIndex(lua_State* L) {
    if (const ExportedMember* m = MemberOfKey(L)) return AssignMember(L, *m);
    ObjectBox* box = ToBox(L, 1);
    if (box && !IsLiveObject(box)) RaiseDestroyed(L, 1, box->type->name());
    const char* key = lua_tostring(L, 2);
    if (box && key) {
        if (const MemberInfo* info = box->type->FindMember(key); info && info->set) {
            Variant v = ToVariant(L, 3);
            return Protect(L, [&] {
                info->set(box->ref.get(), v);
                return 0;
            });
        }
    }
    return luaL_error(L, "%s has no settable member '%s'", luaL_typename(L, 1), key ? key : "?");
}

// Class.key for static properties: upvalue 1 maps names to them.
int StaticIndex(lua_State* L) {
    if (const ExportedMember* m = MemberOfKey(L)) {
        lua_settop(L, 2);
        return m->getter(L, m->getterData);
    }
    lua_pushnil(L);
    return 1;
}

int StaticNewIndex(lua_State* L) {
    if (const ExportedMember* m = MemberOfKey(L)) return AssignMember(L, *m);
    luaL_checktype(L, 1, LUA_TTABLE);  // called by hand with something else
    lua_settop(L, 3);
    lua_rawset(L, 1);  // scripts may add their own fields to a class table
    return 0;
}

// Class(...) calls Class.New(...).
int ClassCall(lua_State* L) {
    lua_getfield(L, 1, "New");
    lua_replace(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

struct BuiltClass {
    int members = 0;        // instance: name -> method or property
    int setters = 0;        // instance: name -> property
    int statics = 0;        // static properties
    int staticSetters = 0;  // settable static properties
    int table = 0;          // the class table
};

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

void CopyMissing(lua_State* L, int fromRef, int to) {
    StackGuard guard(L, StackGuard::Leaves, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, fromRef);
    int from = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, from)) {
        lua_pushvalue(L, -2);
        if (lua_rawget(L, to) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, to);
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

const ExportedClass* ExportedBase(const ExportedClass& cls) {
    if (cls.type) {
        for (const TypeInfo* t = cls.type->base(); t; t = t->base())
            if (const ExportedClass* b = ClassRegistry::Find(*t)) return b;
        return nullptr;
    }
    return cls.base.empty() ? nullptr : ClassRegistry::Find(cls.base);
}

void BuildClass(lua_State* L, EnvCore& core, const ExportedClass& cls, std::map<const ExportedClass*, BuiltClass>& built) {
    if (built.count(&cls)) return;
    const ExportedClass* base = ExportedBase(cls);
    if (base == &cls) base = nullptr;
    if (base) BuildClass(L, core, *base, built);
    BuiltClass b;
    StackGuard guard(L, StackGuard::Leaves, 0);
    lua_newtable(L);  // members
    int members = lua_gettop(L);
    lua_newtable(L);  // setters
    int setters = lua_gettop(L);
    lua_newtable(L);  // static getters
    int statics = lua_gettop(L);
    lua_newtable(L);  // static setters
    int staticSetters = lua_gettop(L);
    lua_newtable(L);  // class table
    int table = lua_gettop(L);
    luaL_newmetatable(L, ("corvane." + cls.name).c_str());  // the instance metatable
    int meta = lua_gettop(L);

    for (const ExportedMember& m : cls.members) {
        switch (m.kind) {
            case ExportKind::Method:
                PushMethod(L, m);
                lua_pushvalue(L, -1);
                lua_setfield(L, members, m.name.c_str());
                lua_setfield(L, table, m.name.c_str());
                break;
            case ExportKind::StaticMethod:
                PushMethod(L, m);
                lua_setfield(L, table, m.name.c_str());
                break;
            case ExportKind::Metamethod:
                PushMethod(L, m);
                lua_setfield(L, meta, m.name.c_str());
                break;
            case ExportKind::Property:
            case ExportKind::Event:
                lua_pushlightuserdata(L, const_cast<ExportedMember*>(&m));
                lua_setfield(L, members, m.name.c_str());
                if (m.setter || m.kind == ExportKind::Property) {
                    lua_pushlightuserdata(L, const_cast<ExportedMember*>(&m));
                    lua_setfield(L, setters, m.name.c_str());
                }
                break;
            case ExportKind::StaticProperty:
            case ExportKind::StaticEvent:
            case ExportKind::Constant:
                lua_pushlightuserdata(L, const_cast<ExportedMember*>(&m));
                lua_setfield(L, statics, m.name.c_str());
                lua_pushlightuserdata(L, const_cast<ExportedMember*>(&m));
                lua_setfield(L, staticSetters, m.name.c_str());
                break;
        }
    }
    if (base) {
        const BuiltClass& bb = built.at(base);
        CopyMissing(L, bb.members, members);
        CopyMissing(L, bb.setters, setters);
        CopyMissing(L, bb.statics, statics);
        CopyMissing(L, bb.staticSetters, staticSetters);
        CopyMissing(L, bb.table, table);
    }

    // Instance metatable.
    lua_pushvalue(L, members);
    lua_pushcclosure(L, &InstanceIndex, 1);
    lua_setfield(L, meta, "__index");
    lua_pushvalue(L, setters);
    lua_pushcclosure(L, &InstanceNewIndex, 1);
    lua_setfield(L, meta, "__newindex");
    if (cls.valueSlot < 0) {
        lua_pushcfunction(L, &BoxGc);
        lua_setfield(L, meta, "__gc");
        lua_pushcfunction(L, &BoxToString);
        lua_setfield(L, meta, "__tostring");
    }
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, meta, "__name");
    lua_pushvalue(L, meta);
    int metaRef = NewRef(L);
    if (cls.type) core.objectMetatables[cls.type] = metaRef;
    if (cls.valueSlot >= 0) {
        if (static_cast<int>(core.valueMetatables.size()) <= cls.valueSlot) core.valueMetatables.resize(cls.valueSlot + 1, 0);
        core.valueMetatables[cls.valueSlot] = metaRef;
    }

    // Class table with its own metatable for static properties and construction.
    lua_newtable(L);
    lua_pushvalue(L, statics);
    lua_pushcclosure(L, &StaticIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, staticSetters);
    lua_pushcclosure(L, &StaticNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    if (cls.constructible) {
        lua_pushcfunction(L, &ClassCall);
        lua_setfield(L, -2, "__call");
    }
    lua_setmetatable(L, table);
    lua_pushvalue(L, table);
    lua_setglobal(L, cls.name.c_str());

    lua_pushvalue(L, members);
    b.members = NewRef(L);
    lua_pushvalue(L, setters);
    b.setters = NewRef(L);
    lua_pushvalue(L, statics);
    b.statics = NewRef(L);
    lua_pushvalue(L, staticSetters);
    b.staticSetters = NewRef(L);
    lua_pushvalue(L, table);
    b.table = NewRef(L);
    built.emplace(&cls, b);
    lua_settop(L, guard.base());
}

void BuildAll(lua_State* L, EnvCore& core) {
    StackGuard guard(L, StackGuard::Leaves, 0);
    std::map<const ExportedClass*, BuiltClass> built;
    for (const ExportedClass& cls : ClassRegistry::Classes()) BuildClass(L, core, cls, built);
    for (const auto& [cls, b] : built) {
        luaL_unref(L, LUA_REGISTRYINDEX, b.members);
        luaL_unref(L, LUA_REGISTRYINDEX, b.setters);
        luaL_unref(L, LUA_REGISTRYINDEX, b.statics);
        luaL_unref(L, LUA_REGISTRYINDEX, b.staticSetters);
        luaL_unref(L, LUA_REGISTRYINDEX, b.table);
    }
    // Objects of types below no exported class: reflection only.
    if (!core.objectMetatables.count(nullptr)) {
        lua_newtable(L);
        lua_newtable(L);
        lua_pushcclosure(L, &InstanceIndex, 1);
        lua_setfield(L, -2, "__index");
        lua_newtable(L);
        lua_pushcclosure(L, &InstanceNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &BoxGc);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &BoxToString);
        lua_setfield(L, -2, "__tostring");
        core.objectMetatables[nullptr] = NewRef(L);
    }
    for (const ExportedEnum& e : ClassRegistry::Enums()) {
        lua_createtable(L, 0, static_cast<int>(e.values.size()));
        for (const auto& [name, value] : e.values) {
            lua_pushinteger(L, value);
            lua_setfield(L, -2, name.c_str());
        }
        lua_setglobal(L, e.name.c_str());
    }
}

// package.searchers entry for a host loader (upvalue 1: its index in the core's list).
int HostSearcher(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    EnvCore& core = CoreOf(L);
    auto index = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(1)));
    std::optional<std::string> source = Protect(L, [&] { return core.loaders.at(index)(name); });
    if (!source) {
        lua_pushfstring(L, "no signed script '%s'", name.c_str());
        return 1;
    }
    std::string chunk = "@" + name + (name.ends_with(".lua") ? "" : ".lua");
    if (luaL_loadbuffer(L, source->data(), source->size(), chunk.c_str()) != LUA_OK)
        return luaL_error(L, "error loading module '%s':\n\t%s", name.c_str(), lua_tostring(L, -1));
    lua_pushstring(L, chunk.c_str() + 1);
    return 2;
}

// Walks "a.b.c" from the globals (indexing as scripts index); leaves the value (or nil).
void WalkPath(lua_State* L, std::string_view rest) {
    lua_pushglobaltable(L);
    while (true) {
        auto dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        if (!lua_istable(L, -1)) {
            lua_pushnil(L);
            return;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos) return;
        rest.remove_prefix(dot + 1);
    }
}

// Messages name a chunk as given ("chunk:3: ..."), not as a quoted string.
std::string ChunkName(const std::string& name) {
    return !name.empty() && (name[0] == '=' || name[0] == '@') ? name : "=" + name;
}

// Compiles and runs a chunk above the guard's base (the handler goes first); a syntax error
// throws LuaError with the compiler's message.
void RunChunk(lua_State* L, int base, std::string_view source, const std::string& chunkName, int results) {
    PushHandler(L);
    if (luaL_loadbuffer(L, source.data(), source.size(), ChunkName(chunkName).c_str()) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        throw LuaError(message ? message : "cannot load the chunk", "");
    }
    ProtectedCall(L, base, 0, results);
}

} // namespace

void EnvCore::Close() {
    lua_State* state = L;
    if (!state) return;
    std::shared_ptr<EnvCore> keep = std::move(keepUntilClosed);  // `this` lives to the end
    // References dropped while the VM closes (finalisers release host objects, which may
    // hold script functions) see the VM as gone and do nothing.
    closing = true;
    L = nullptr;
    env = nullptr;
    lua_close(state);
    TakeReleases();
    liveRefs = 0;
}

LuaEnv::LuaEnv(Options options) : m_core(std::make_shared<EnvCore>()) {
    lua_State* L = luaL_newstate();
    if (!L) throw InvalidOperationException("cannot create a Lua state");
    *static_cast<EnvCore**>(lua_getextraspace(L)) = m_core.get();
    m_core->L = L;
    m_core->env = this;
    try {
        RunProtected(L, 0, 0, [&](lua_State* S) {
            OpenSafeLibraries(S, options.fileSearchers);

            lua_newtable(S);  // identity cache with weak values
            lua_newtable(S);
            lua_pushliteral(S, "v");
            lua_setfield(S, -2, "__mode");
            lua_setmetatable(S, -2);
            m_core->objectCache = luaL_ref(S, LUA_REGISTRYINDEX);

            lua_pushcfunction(S, &IsNullFunction);
            lua_setglobal(S, "IsNull");
            BuildAll(S, *m_core);
        });
        lua_settop(L, 0);
    } catch (...) {
        m_core->Close();
        throw;
    }
}

LuaEnv::LuaEnv() : LuaEnv(Options{}) {}

LuaEnv::~LuaEnv() { Dispose(); }

LuaEnv* LuaEnv::FromState(lua_State* L) { return CoreOf(L).env; }

lua_State* LuaEnv::state() const { return m_core->L; }
bool LuaEnv::disposed() const { return !m_core->open(); }

void LuaEnv::Dispose() {
    // What closing runs (finalisers) may destroy this environment: only the core is used.
    std::shared_ptr<EnvCore> core = m_core;
    if (!core->open()) return;
    core->env = nullptr;
    core->closing = true;
    if (core->calls > 0) {
        core->keepUntilClosed = core;  // closed by the outermost call as it returns
        return;
    }
    core->Close();
}

lua_State* LuaEnv::Live() const {
    if (!m_core->open()) throw InvalidOperationException("the Lua environment has been disposed");
    return m_core->L;
}

void LuaEnv::DoString(std::string_view source, const std::string& chunkName) {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    RunChunk(L, guard.base(), source, chunkName, 0);
}

Variant LuaEnv::Evaluate(std::string_view source, const std::string& chunkName) {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    RunChunk(L, guard.base(), source, chunkName, 1);
    return ToVariant(L, -1);
}

void LuaEnv::AddLoader(Loader loader) {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    const auto index = static_cast<lua_Integer>(m_core->loaders.size());
    m_core->loaders.push_back(std::move(loader));
    try {
        RunProtected(L, 0, 0, [index](lua_State* S) {
            // The package library's own table, whatever scripts did to the global `package`;
            // raw reads: no script code runs here.
            lua_getfield(S, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
            lua_pushliteral(S, LUA_LOADLIBNAME);
            if (lua_rawget(S, -2) != LUA_TTABLE) luaL_error(S, "the package library is not loaded");
            lua_pushliteral(S, "searchers");
            if (lua_rawget(S, -2) != LUA_TTABLE) luaL_error(S, "'package.searchers' must be a table");
            int searchers = lua_gettop(S);
            lua_Integer n = static_cast<lua_Integer>(lua_rawlen(S, searchers));
            for (lua_Integer i = n; i >= 2; --i) {  // make room at 2, after the preload searcher
                lua_rawgeti(S, searchers, i);
                lua_rawseti(S, searchers, i + 1);
            }
            lua_pushinteger(S, index);
            lua_pushcclosure(S, &HostSearcher, 1);
            lua_rawseti(S, searchers, 2);
        });
    } catch (...) {
        m_core->loaders.pop_back();
        throw;
    }
}

Variant LuaEnv::GetGlobal(std::string_view name) const {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    RunProtected(L, 0, 1, [name](lua_State* S) {
        lua_pushglobaltable(S);
        lua_pushlstring(S, name.data(), name.size());
        lua_gettable(S, -2);  // a script may have given _G an __index
    });
    return ToVariant(L, -1);
}

Variant LuaEnv::GetInPath(std::string_view dottedPath) const {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    RunProtected(L, 0, 1, [dottedPath](lua_State* S) { WalkPath(S, dottedPath); });
    return ToVariant(L, -1);
}

void LuaEnv::SetGlobal(const std::string& name, const Variant& value) {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    RunProtected(L, 0, 0, [&](lua_State* S) {
        PushVariant(S, value);
        lua_setglobal(S, name.c_str());  // a script may have given _G a __newindex
    });
}

void LuaEnv::Tick() {
    if (!m_core->open()) return;
    lua_State* L = m_core->L;
    VmCall call(*m_core);
    StackGuard guard(L);
    for (int ref : m_core->TakeReleases()) {
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        m_core->liveRefs.fetch_sub(1, std::memory_order_relaxed);
    }
    // A tick asked for from inside a call (a script's) leaves the sweep to the next one: a host
    // member running further down may be one of the objects it would let go of.
    if (m_core->calls > 1) return;
    // Destroyed objects let go of their memory even while a script still holds their userdata.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->objectCache);
    int cache = lua_gettop(L);
    std::vector<void*> dead;
    std::vector<Ref<Object>> released;  // let go of once the cache is consistent again
    lua_pushnil(L);
    while (lua_next(L, cache)) {
        ObjectBox* box = ToBox(L, -1);
        if (box && !IsLiveObject(box)) {
            released.push_back(std::move(box->ref));
            box->ref.reset();
            dead.push_back(lua_touserdata(L, -2));
        }
        lua_pop(L, 1);
    }
    for (void* key : dead) {
        lua_pushnil(L);
        lua_rawsetp(L, cache, key);
    }
}

std::size_t LuaEnv::liveReferences() const { return m_core->liveRefs.load(std::memory_order_relaxed); }

std::size_t LuaEnv::cachedObjects() const {
    if (!m_core->open()) return 0;
    lua_State* L = m_core->L;
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_core->objectCache);
    std::size_t n = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++n;
        lua_pop(L, 1);
    }
    return n;
}

} // namespace Engine::Lua
