// Host objects, script references and variants on the Lua stack.
#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

#include "engine/base/Exceptions.h"
#include "lua/bind/Stack.h"
#include "lua/bind/Thunks.h"

namespace Engine::Lua {

// ---- Errors ----------------------------------------------------------------------------------

void RaiseTypeError(lua_State* L, int i, const std::string& expected) {
    // A box whose object is gone gets its own wording, since naming only the expected type would
    // puzzle a script that passed the right kind of object.
    if (ObjectBox* box = ToBox(L, i); box && !IsLiveObject(box)) {
        luaL_typeerror(L, i, (expected + " (the object was destroyed)").c_str());
    }
    luaL_typeerror(L, i, expected.c_str());
    std::abort();  // not reached: luaL_typeerror raises
}

void RaiseDestroyed(lua_State* L, int, const std::string& type) {
    luaL_error(L, "attempt to use a destroyed %s", type.c_str());
    std::abort();
}

// Runs at the point of the error, before the stack unwinds, so the failing calls are still there
// to list. Level 1 leaves this handler out of the traceback. The result is one string, which
// ThrowCallError splits again.
int TracebackHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    // Error values that are neither strings nor numbers, such as tables, go through
    // luaL_tolstring, which honours __tostring.
    if (!msg) msg = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Expects the stack of a __newindex call: the key at 2 and the rejected value at 3. A string
// __name in the value's metatable replaces the bare Lua type name, so the message can say more
// than "userdata".
void RaisePropertyTypeError(lua_State* L, const std::string& expected) {
    const char* key = lua_tostring(L, 2);
    const char* got = luaL_typename(L, 3);
    if (luaL_getmetafield(L, 3, "__name") == LUA_TSTRING) got = lua_tostring(L, -1);
    luaL_error(L, "bad value for property '%s' (%s expected, got %s)", key ? key : "?", expected.c_str(), got);
    std::abort();
}

void ThrowResultError(const std::string& expected) {
    throw LuaError("script function returned a value that is not " + expected, "");
}

void VmCall::ThrowTooDeep() {
    throw LuaError("calls between the host and scripts nested too deeply (more than " +
                       std::to_string(kMaxNestedCalls) + ")",
                   "");
}

// The message is pushed as a plain string, not used as a format, so a '%' in it stays as it is.
// luaL_where pushes an empty string when it has no position, so there are two values to join
// either way.
void RaiseHostError(lua_State* L, const char* message) {
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    lua_error(L);
    std::abort();
}

// ---- Host objects ----------------------------------------------------------------------------

namespace {

// Returns a registry reference, or 0 for no metatable. If C derives from B and B from A, and only
// A has an entry, the first lookup for C walks past B, takes A's reference and stores it under C.
// The answer is kept even when it is 0, so metatables have to be registered before the first
// object of a type is pushed.
int ObjectMetatable(lua_State* L, EnvCore& core, const TypeInfo* type) {
    auto it = core.objectMetatables.find(type);
    if (it != core.objectMetatables.end()) return it->second;
    // A type that is not exported borrows its nearest exported base's metatable.
    int ref = 0;
    for (const TypeInfo* t = type->base(); t && !ref; t = t->base()) {
        auto b = core.objectMetatables.find(t);
        if (b != core.objectMetatables.end()) ref = b->second;
    }
    // The entry under the null key serves types with no exported base.
    if (!ref) {
        auto fallback = core.objectMetatables.find(nullptr);
        ref = fallback != core.objectMetatables.end() ? fallback->second : 0;
    }
    (void)L;
    core.objectMetatables.emplace(type, ref);
    return ref;
}

} // namespace

void PushObject(lua_State* L, const Ref<Object>& obj) { PushObject(L, obj.get()); }

// Leaves exactly one value on the stack. Going through the cache gives an object the same userdata
// on each push, so scripts can compare objects with == and use them as table keys. A live object
// must already be owned by a shared pointer, as shared_from_this requires.
void PushObject(lua_State* L, Object* obj) {
    if (!obj || obj->IsDestroyed()) {
        lua_pushnil(L);
        return;
    }
    EnvCore& core = CoreOf(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.objectCache);
    if (lua_rawgetp(L, -1, obj) == LUA_TUSERDATA) {
        lua_remove(L, -2);
        // A script called the finaliser by hand: the box let go of the object, which lives on.
        if (ObjectBox* box = ToBox(L, -1); box && !box->ref) {
            box->ref = obj->shared_from_this();
            box->type = &obj->GetTypeInfo();
        }
        return;
    }
    lua_pop(L, 1);
    auto* box = static_cast<ObjectBox*>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
    // The box is constructed before it gets its metatable, so a finaliser cannot meet raw memory.
    new (box) ObjectBox{kObjectTag, &obj->GetTypeInfo(), obj->shared_from_this()};
    if (int mt = ObjectMetatable(L, core, box->type)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, mt);
        lua_setmetatable(L, -2);
    }
    // The stack is now cache, box; the copy is consumed by the store into the cache, and removing
    // the cache leaves just the box.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, obj);
    lua_remove(L, -2);
}

// ---- Value types -----------------------------------------------------------------------------

int NewValueSlot() {
    // The counter is shared by the whole process, so a value type has the same slot in every
    // environment. It is atomic because the first uses of two types may come from different
    // threads.
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

void SetValueMetatable(lua_State* L, int slot) {
    EnvCore& core = CoreOf(L);
    // The value is on top of the stack. A slot past the end, or one holding 0, has no metatable in
    // this environment, and the value stays a plain userdata.
    if (slot < static_cast<int>(core.valueMetatables.size()) && core.valueMetatables[slot]) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, core.valueMetatables[slot]);
        lua_setmetatable(L, -2);
    }
}

// ---- References ------------------------------------------------------------------------------

std::shared_ptr<EnvCore> SharedCore(lua_State* L) { return CoreOf(L).shared_from_this(); }

LuaRef::LuaRef(lua_State* L, int i) : m_core(SharedCore(L)), m_identity(lua_topointer(L, i)) {
    // luaL_ref pops what it stores, so it is given a copy and the caller's stack stays as it was.
    lua_pushvalue(L, i);
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    m_core->liveRefs.fetch_add(1, std::memory_order_relaxed);
}

LuaRef::~LuaRef() { m_core->QueueRelease(m_ref); }

std::string LuaRef::ToString() const {
    if (!m_core->open()) return "script value (disposed)";
    lua_State* L = m_core->L;
    StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    return std::string(luaL_typename(L, -1)) + " (script value)";
}

bool LuaRef::Push(lua_State* L) const {
    // A registry slot number means nothing in another VM. Comparing cores instead of states lets
    // coroutines of the same VM through.
    if (!m_core->open() || &CoreOf(L) != m_core.get()) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    return true;
}

void LuaRef::ThrowDisposed() { throw InvalidOperationException("the Lua environment has been disposed"); }

Variant LuaRef::Invoke(std::span<const Variant> args) const {
    lua_State* L = Live();
    VmCall call(*m_core);
    StackGuard guard(L);
    // The two extra slots are for the handler and the function. The size test comes first, which
    // also keeps the cast to int in range.
    if (args.size() > 250 || !lua_checkstack(L, static_cast<int>(args.size()) + 2))
        throw LuaError("too many arguments for a script function (" + std::to_string(args.size()) + ")", "");
    PushHandler(L);
    PushLive(L);
    for (const Variant& a : args) PushVariant(L, a);
    ProtectedCall(L, guard.base(), static_cast<int>(args.size()), 1);  // result on top
    return ToVariant(L, -1);
}

namespace {

struct ProtectedFrame {
    ProtectedBody body;
    void* data;
    int results;
    std::exception_ptr error;
};

// Upvalue-free, so that pushing it allocates nothing (nothing can fail before the call).
int RunProtectedFrame(lua_State* L) {
    auto* frame = static_cast<ProtectedFrame*>(lua_touserdata(L, 1));
    // With the frame pointer gone, the body finds its arguments from index 1.
    lua_remove(L, 1);
    try {
        frame->body(L, frame->data);
    } catch (const std::exception&) {
        // Lua errors are not std::exceptions: they go on to the pcall.
        frame->error = std::current_exception();
        lua_settop(L, 0);
    }
    // A body that leaves fewer values than asked for, or none after an exception, is fine:
    // lua_pcall fills up with nils.
    return std::min(lua_gettop(L), frame->results);  // the values on top
}

} // namespace

void RunProtected(lua_State* L, int nargs, int results, ProtectedBody body, void* data) {
    if (!lua_checkstack(L, 3 + results)) throw LuaError("stack overflow", "");
    ProtectedFrame frame{body, data, results, nullptr};
    // With 2 arguments and a top of 5, base is 3: the handler goes to 4, the function to 5, the
    // frame pointer to 6, and the arguments move up to 7 and 8.
    const int base = lua_gettop(L) - nargs;
    PushHandler(L);
    lua_insert(L, base + 1);
    lua_pushcfunction(L, &RunProtectedFrame);
    lua_insert(L, base + 2);
    lua_pushlightuserdata(L, &frame);
    lua_insert(L, base + 3);
    const int status = lua_pcall(L, nargs + 1, results, base + 1);
    // Checked before the status, because a caught host exception lets the Lua call end with
    // LUA_OK.
    if (frame.error) std::rethrow_exception(frame.error);
    if (status != LUA_OK) ThrowCallError(L);
}

void ThrowCallError(lua_State* L) {
    std::string text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
    std::string traceback;
    // "a.lua:1: boom\nstack traceback:\n..." becomes the text "a.lua:1: boom" and a traceback
    // starting at "stack traceback:"; the newline between them is dropped.
    if (auto pos = text.find("\nstack traceback:"); pos != std::string::npos) {
        traceback = text.substr(pos + 1);
        text.resize(pos);
    }
    throw LuaError(std::move(text), std::move(traceback));
}

// ---- Variants --------------------------------------------------------------------------------

void PushVariant(lua_State* L, const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Empty: lua_pushnil(L); break;
        case Variant::Kind::Bool: lua_pushboolean(L, v.AsBool()); break;
        case Variant::Kind::Integer: lua_pushinteger(L, v.AsInteger()); break;
        case Variant::Kind::Number: lua_pushnumber(L, v.AsNumber()); break;
        case Variant::Kind::String: lua_pushlstring(L, v.AsString().data(), v.AsString().size()); break;
        case Variant::Kind::Object: PushObject(L, v.AsObject()); break;
        case Variant::Kind::Script: {
            auto ref = std::dynamic_pointer_cast<LuaRef>(v.AsScript());
            // A nil still has to be pushed here, because Invoke passes a fixed argument count to
            // the call.
            if (!ref || !ref->Push(L)) lua_pushnil(L);
            break;
        }
    }
}

Variant ToVariant(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNONE:
        case LUA_TNIL: return Variant();
        case LUA_TBOOLEAN: return Variant(lua_toboolean(L, i) != 0);
        case LUA_TNUMBER:
            // The subtype is kept: 3 arrives as an integer and 3.0 as a number, while the string
            // "3" stays a string.
            if (lua_isinteger(L, i)) return Variant(static_cast<long long>(lua_tointeger(L, i)));
            return Variant(static_cast<double>(lua_tonumber(L, i)));
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, i, &n);
            return Variant(std::string(s, n));
        }
        case LUA_TUSERDATA:
            // A box that has let go of its object reads as empty. Other userdata, value types
            // included, is kept by reference like tables and functions.
            if (ObjectBox* box = ToBox(L, i)) return box->ref ? Variant(box->ref) : Variant();
            [[fallthrough]];
        default: return Variant(Ref<ScriptValue>(std::make_shared<LuaRef>(L, i)));
    }
}

} // namespace Engine::Lua
