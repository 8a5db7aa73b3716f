#pragma once
// How C++ values cross the Lua stack, typed at compile time. Include only from .cpp files
// (it pulls in the Lua headers).
//
// Stack<T> has:
//   Name()            the Lua-side type name (for errors and API stubs)
//   Match(L, i)       how well the value at i fits T for overload choice: 0 no, 1 loosely
//                     (any value, nil for a reference), 2 by conversion, 3 exactly. It accepts
//                     exactly what To accepts, so a call converts its arguments by the same
//                     rules whether or not the member has overloads.
//   To(L, i, ok)      the value (ok = false when it is not a T; never raises)
//   Push(L, v)
// and, where To may run metamethods (it reads fields of tables), kRunsMetamethods = true.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Variant.h"
#include "engine/object/Object.h"
#include "engine/reflect/TypeInfo.h"
#include "lua/bind/EnvCore.h"
#include "lua/bind/LuaError.h"
#include "lua/bind/StackGuard.h"

namespace Engine::Lua {

template <class T>
using Bare = std::remove_cvref_t<T>;

inline EnvCore& CoreOf(lua_State* L) { return **static_cast<EnvCore**>(lua_getextraspace(L)); }

// ---- Host objects ---------------------------------------------------------------------------

constexpr std::uint32_t kObjectTag = 0x4f626a31u;
constexpr std::uint32_t kValueTagBase = 0x56616c00u;

// The userdata of a host object. The box keeps the object alive while scripts hold it; the
// identity cache maps the object to its one box.
struct ObjectBox {
    std::uint32_t tag = kObjectTag;
    const TypeInfo* type = nullptr;  // the object's exact type
    Ref<Object> ref;
};

// The box at `i`, or null when the value is not a host object.
inline ObjectBox* ToBox(lua_State* L, int i) {
    void* p = lua_touserdata(L, i);
    if (!p || lua_rawlen(L, i) != sizeof(ObjectBox)) return nullptr;
    auto* box = static_cast<ObjectBox*>(p);
    return box->tag == kObjectTag ? box : nullptr;
}

inline bool IsLiveObject(const ObjectBox* box) { return box->ref && !box->ref->IsDestroyed(); }

inline bool BoxIsA(const ObjectBox* box, const TypeInfo& want) {
    return box->type == &want || box->type->IsA(want);
}

// The type description of T, looked up once.
template <class T>
inline const TypeInfo& TypeOf() {
    static const TypeInfo& info = T::StaticType();
    return info;
}

// Pushes the object's one userdata (nil for null or destroyed objects).
void PushObject(lua_State* L, const Ref<Object>& obj);
void PushObject(lua_State* L, Object* obj);

// Raises "bad argument #i to 'f' (T expected, got X)".
[[noreturn]] void RaiseTypeError(lua_State* L, int i, const std::string& expected);
// Raises the error for a member used on a destroyed (or never set) object.
[[noreturn]] void RaiseDestroyed(lua_State* L, int i, const std::string& type);

// ---- Script values held by host code ---------------------------------------------------------

// A reference to a Lua value (function, table, ...) held by host code: a registry slot,
// released through the environment's queue when the last holder drops it.
class LuaRef final : public ScriptValue {
public:
    // References the value at `i`.
    LuaRef(lua_State* L, int i);
    ~LuaRef() override;

    const void* identity() const override { return m_identity; }
    std::string ToString() const override;
    Variant Invoke(std::span<const Variant> args) const override;

    // Pushes the value; false (nothing pushed) when it belongs to another or a disposed VM.
    bool Push(lua_State* L) const;
    // Pushes the value onto the state Live() answered.
    void PushLive(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref); }
    // The state to call into; throws InvalidOperationException when the VM is gone.
    lua_State* Live() const {
        if (!m_core->open()) ThrowDisposed();
        return m_core->L;
    }
    EnvCore& core() const { return *m_core; }

private:
    [[noreturn]] static void ThrowDisposed();

    std::shared_ptr<EnvCore> m_core;
    int m_ref;
    const void* m_identity;
};
using LuaFunction = LuaRef;

std::shared_ptr<EnvCore> SharedCore(lua_State* L);

// Calls the function and arguments pushed above the traceback handler at base + 1; a Lua error
// throws LuaError. On success the results are on top, above the handler. Either way the
// caller's StackGuard sets the top back to `base`.
[[noreturn]] void ThrowCallError(lua_State* L);  // the error object is on top
// The message handler of every call into Lua: adds the traceback to the error.
int TracebackHandler(lua_State* L);
inline void PushHandler(lua_State* L) { lua_pushcfunction(L, &TracebackHandler); }
inline void ProtectedCall(lua_State* L, int base, int nargs, int results) {
    if (lua_pcall(L, nargs, results, base + 1) != LUA_OK) ThrowCallError(L);
}

// Runs host code that works on the VM (reads globals, walks tables, builds tables) inside
// lua_pcall, so that no Lua error it causes - a raising metamethod, a memory error - escapes
// into host frames, where the C++ build of Lua would end the process. The `nargs` values on
// top are the body's arguments (its stack holds just them); the `results` values it leaves on
// top replace them (a handler stays below them: the caller's StackGuard removes both).
// A Lua error throws LuaError; a host exception from the body passes through unchanged.
using ProtectedBody = void (*)(lua_State* L, void* data);
void RunProtected(lua_State* L, int nargs, int results, ProtectedBody body, void* data);
template <class Fn>
void RunProtected(lua_State* L, int nargs, int results, Fn&& fn) {
    using F = std::remove_reference_t<Fn>;
    RunProtected(L, nargs, results, [](lua_State* S, void* data) { (*static_cast<F*>(data))(S); },
                 const_cast<void*>(static_cast<const void*>(&fn)));
}


// ---- Variant ---------------------------------------------------------------------------------

void PushVariant(lua_State* L, const Variant& v);
Variant ToVariant(lua_State* L, int i);

// ---- Stack<T> --------------------------------------------------------------------------------

template <class T, class = void>
struct Stack;  // a type without a specialisation cannot cross into scripts

// Whether Stack<T>::To may run metamethods (and so must run protected when host code reads a
// value outside a call from Lua).
template <class T>
constexpr bool RunsMetamethods() {
    if constexpr (requires { Stack<T>::kRunsMetamethods; })
        return Stack<T>::kRunsMetamethods;
    else
        return false;
}

template <>
struct Stack<bool> {
    static std::string Name() { return "boolean"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TBOOLEAN ? 3 : t == LUA_TNIL || t == LUA_TNONE ? 1 : 0;
    }
    static bool To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TBOOLEAN) return lua_toboolean(L, i) != 0;
        if (t != LUA_TNIL && t != LUA_TNONE) ok = false;
        return false;
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string Name() { return "integer"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t != LUA_TNUMBER && t != LUA_TSTRING) return 0;
        bool ok = true;
        To(L, i, ok);
        return !ok ? 0 : t == LUA_TNUMBER && lua_isinteger(L, i) ? 3 : 2;
    }
    static T To(lua_State* L, int i, bool& ok) {
        int isnum = 0;
        lua_Integer v = lua_tointegerx(L, i, &isnum);
        if (!isnum) {
            ok = false;
            return T{};
        }
        if constexpr (sizeof(T) < sizeof(lua_Integer) || std::is_unsigned_v<T>) {
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
                    ok = false;
                    return T{};
                }
            } else if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
                ok = false;
                return T{};
            }
        }
        return static_cast<T>(v);
    }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string Name() { return "number"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t == LUA_TNUMBER) return 3;
        return t == LUA_TSTRING && lua_isnumber(L, i) ? 2 : 0;  // "1.5" converts, as To converts it
    }
    static T To(lua_State* L, int i, bool& ok) {
        int isnum = 0;
        lua_Number v = lua_tonumberx(L, i, &isnum);
        if (!isnum) ok = false;
        return static_cast<T>(v);
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static std::string Name() { return "integer"; }
    static int Match(lua_State* L, int i) { return Stack<U>::Match(L, i); }
    static T To(lua_State* L, int i, bool& ok) { return static_cast<T>(Stack<U>::To(L, i, ok)); }
    static void Push(lua_State* L, T v) { Stack<U>::Push(L, static_cast<U>(v)); }
};

// A view into the Lua string on the stack: valid for the duration of the call. Numbers convert,
// as with Lua's own string functions.
template <>
struct Stack<std::string_view> {
    static std::string Name() { return "string"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TSTRING ? 3 : t == LUA_TNUMBER ? 2 : 0;
    }
    static std::string_view To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) {
            ok = false;
            return {};
        }
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string> {
    static std::string Name() { return "string"; }
    static int Match(lua_State* L, int i) { return Stack<std::string_view>::Match(L, i); }
    static std::string To(lua_State* L, int i, bool& ok) { return std::string(Stack<std::string_view>::To(L, i, ok)); }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<const char*> {
    static std::string Name() { return "string"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TNIL || t == LUA_TNONE ? 1 : Stack<std::string>::Match(L, i);
    }
    static const char* To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
        const char* s = lua_tostring(L, i);
        if (!s) ok = false;
        return s;
    }
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
};

template <>
struct Stack<Variant> {
    static std::string Name() { return "any"; }
    static int Match(lua_State*, int) { return 1; }
    static Variant To(lua_State* L, int i, bool&) { return ToVariant(L, i); }
    static void Push(lua_State* L, const Variant& v) { PushVariant(L, v); }
};

// Host objects by shared reference or by pointer. A destroyed object arrives as null.
template <class T>
struct ObjectStack {
    static std::string Name() { return T::StaticType().name(); }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return 1;
        ObjectBox* box = ToBox(L, i);
        if (!box) return 0;
        if (!IsLiveObject(box)) return 1;
        return box->type == &TypeOf<T>() ? 3 : box->type->IsA(TypeOf<T>()) ? 2 : 0;
    }
    static T* Get(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
        ObjectBox* box = ToBox(L, i);
        if (!box) {
            ok = false;
            return nullptr;
        }
        if (!IsLiveObject(box)) return nullptr;
        if (!BoxIsA(box, TypeOf<T>())) {
            ok = false;
            return nullptr;
        }
        return static_cast<T*>(box->ref.get());
    }
};

template <class T>
struct Stack<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> : ObjectStack<T> {
    static Ref<T> To(lua_State* L, int i, bool& ok) {
        T* p = ObjectStack<T>::Get(L, i, ok);
        return p ? Ref<T>(static_cast<ObjectBox*>(lua_touserdata(L, i))->ref, p) : nullptr;
    }
    static void Push(lua_State* L, const Ref<T>& v) { PushObject(L, static_cast<Object*>(v.get())); }
};

template <class T>
struct Stack<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> : ObjectStack<T> {
    static T* To(lua_State* L, int i, bool& ok) { return ObjectStack<T>::Get(L, i, ok); }
    static void Push(lua_State* L, T* v) { PushObject(L, static_cast<Object*>(const_cast<Bare<T>*>(v))); }
};

template <class T>
struct Stack<WeakRef<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> : ObjectStack<T> {
    static WeakRef<T> To(lua_State* L, int i, bool& ok) { return Stack<Ref<T>>::To(L, i, ok); }
    static void Push(lua_State* L, const WeakRef<T>& v) { Stack<Ref<T>>::Push(L, v.lock()); }
};

// Calls a Lua function from C++ with typed arguments; a Lua error throws LuaError.
template <class R, class... A>
R CallFunction(const LuaRef& fn, A... args);

// Pushes a host callable as a Lua function (a closure owning a copy of it).
template <class R, class... A>
void PushDelegate(lua_State* L, const Delegate<R(A...)>& d);

template <class R, class... A>
struct Stack<Delegate<R(A...)>> {
    static std::string Name();
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TFUNCTION ? 3 : t == LUA_TNIL || t == LUA_TNONE ? 1 : 0;
    }
    static Delegate<R(A...)> To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
        if (t != LUA_TFUNCTION) {
            ok = false;
            return nullptr;
        }
        auto fn = std::make_shared<LuaRef>(L, i);
        DelegateKey key = DelegateKey::Script(fn->identity());
        return Delegate<R(A...)>(key, [fn](A... a) -> R { return CallFunction<R, A...>(*fn, std::forward<A>(a)...); });
    }
    static void Push(lua_State* L, const Delegate<R(A...)>& d) { PushDelegate(L, d); }
};

template <class T>
struct Stack<std::optional<T>> {
    static constexpr bool kRunsMetamethods = RunsMetamethods<T>();
    static std::string Name() { return Stack<T>::Name() + "?"; }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        return t == LUA_TNIL || t == LUA_TNONE ? 2 : Stack<T>::Match(L, i);
    }
    static std::optional<T> To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return std::nullopt;
        return Stack<T>::To(L, i, ok);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
};

// Bytes travel as Lua strings.
template <>
struct Stack<std::vector<std::uint8_t>> {
    static std::string Name() { return "string"; }
    static int Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING ? 3 : 0; }
    static std::vector<std::uint8_t> To(lua_State* L, int i, bool& ok) {
        if (lua_type(L, i) != LUA_TSTRING) {
            ok = false;
            return {};
        }
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s),
                                         reinterpret_cast<const std::uint8_t*>(s) + n);
    }
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

// Lists as sequences (1-based tables).
template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
    static constexpr bool kRunsMetamethods = RunsMetamethods<T>();
    static std::string Name() { return Stack<T>::Name() + "[]"; }
    // A table whose elements all fit.
    static int Match(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TTABLE) return 0;
        int t = lua_absindex(L, i);
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, t));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, t, k);
            int m = Stack<T>::Match(L, -1);
            lua_pop(L, 1);
            if (m == 0) return 0;
        }
        return 2;
    }
    static std::vector<T> To(lua_State* L, int i, bool& ok) {
        std::vector<T> out;
        if (lua_type(L, i) != LUA_TTABLE) {
            ok = false;
            return out;
        }
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        out.reserve(static_cast<std::size_t>(n));
        for (lua_Integer k = 1; k <= n && ok; ++k) {
            lua_rawgeti(L, i, k);
            out.push_back(Stack<T>::To(L, -1, ok));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        lua_Integer k = 1;
        for (const auto& e : v) {
            Stack<T>::Push(L, e);
            lua_rawseti(L, -2, k++);
        }
    }
};

// Maps keyed by text as tables.
template <class M>
struct MapStack {
    using V = typename M::mapped_type;
    static constexpr bool kRunsMetamethods = RunsMetamethods<V>();
    static std::string Name() { return "table<string, " + Stack<V>::Name() + ">"; }
    // A table whose values under text keys all fit.
    static int Match(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TTABLE) return 0;
        int t = lua_absindex(L, i);
        int m = 2;
        lua_pushnil(L);
        while (m && lua_next(L, t)) {
            if (lua_type(L, -2) == LUA_TSTRING && Stack<V>::Match(L, -1) == 0) m = 0;
            lua_pop(L, 1);
        }
        if (!m) lua_pop(L, 1);  // the key next stopped at
        return m;
    }
    static M To(lua_State* L, int i, bool& ok) {
        M out;
        if (lua_type(L, i) != LUA_TTABLE) {
            ok = false;
            return out;
        }
        int t = lua_absindex(L, i);
        lua_pushnil(L);
        while (lua_next(L, t)) {
            if (lua_type(L, -2) == LUA_TSTRING) out.emplace(lua_tostring(L, -2), Stack<V>::To(L, -1, ok));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const M& m) {
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            Stack<V>::Push(L, v);
            lua_setfield(L, -2, k.c_str());
        }
    }
};
template <class V>
struct Stack<std::map<std::string, V>> : MapStack<std::map<std::string, V>> {};
template <class V>
struct Stack<std::unordered_map<std::string, V>> : MapStack<std::unordered_map<std::string, V>> {};

// Described plain structs as tables with their field names.
template <class S>
concept LuaStruct = requires { typename S::IsDescribedStruct; } && !std::is_base_of_v<Object, S>;

template <class S>
struct StructTableWriter {
    lua_State* L;
    const S& value;
    template <class F>
    StructTableWriter& field(const char* name, F S::*member) {
        Stack<F>::Push(L, value.*member);
        lua_setfield(L, -2, name);
        return *this;
    }
    template <class... X>
    StructTableWriter& property(X&&...) { return *this; }
    template <class... X>
    StructTableWriter& method(X&&...) { return *this; }
};

template <class S>
struct StructTableReader {
    lua_State* L;
    int table;
    S& value;
    bool& ok;
    template <class F>
    StructTableReader& field(const char* name, F S::*member) {
        if (lua_getfield(L, table, name) != LUA_TNIL) value.*member = Stack<F>::To(L, -1, ok);
        lua_pop(L, 1);
        return *this;
    }
    template <class... X>
    StructTableReader& property(X&&...) { return *this; }
    template <class... X>
    StructTableReader& method(X&&...) { return *this; }
};

template <LuaStruct S>
struct Stack<S> {
    static constexpr bool kRunsMetamethods = true;  // fields are read as scripts read them
    static std::string Name() { return "table"; }
    // A table whose fields all convert.
    static int Match(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TTABLE) return 0;
        bool ok = true;
        To(L, i, ok);
        return ok ? 2 : 0;
    }
    static S To(lua_State* L, int i, bool& ok) {
        S v{};
        if (lua_type(L, i) != LUA_TTABLE) {
            ok = false;
            return v;
        }
        StructTableReader<S> r{L, lua_absindex(L, i), v, ok};
        S::Describe(r);
        return v;
    }
    static void Push(lua_State* L, const S& v) {
        lua_newtable(L);
        StructTableWriter<S> w{L, v};
        S::Describe(w);
    }
};

// ---- Value types (vectors, colours, ...) -----------------------------------------------------

// Each value type exported to scripts has a slot; its userdata is a ValueBox.
int NewValueSlot();
template <class T>
int ValueSlot() {
    static const int slot = NewValueSlot();
    return slot;
}

template <class T>
struct ValueBox {
    std::uint32_t tag;
    T value;
};

template <class T>
struct LuaValueName;  // specialised for every value type: `static const char* Name()`

}  // namespace Engine::Lua

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace Engine::Lua {

#define CORVANE_LUA_VALUE_NAME(T)                    \
    template <>                                      \
    struct LuaValueName<T> {                         \
        static const char* Name() { return #T; }     \
    };
CORVANE_LUA_VALUE_NAME(Vector2)
CORVANE_LUA_VALUE_NAME(Vector3)
CORVANE_LUA_VALUE_NAME(Vector4)
CORVANE_LUA_VALUE_NAME(Quaternion)
CORVANE_LUA_VALUE_NAME(Color)
CORVANE_LUA_VALUE_NAME(Rect)
#undef CORVANE_LUA_VALUE_NAME

template <class T>
inline T* ToValue(lua_State* L, int i) {
    void* p = lua_touserdata(L, i);
    if (!p || lua_rawlen(L, i) != sizeof(ValueBox<T>)) return nullptr;
    auto* box = static_cast<ValueBox<T>*>(p);
    return box->tag == kValueTagBase + static_cast<std::uint32_t>(ValueSlot<T>()) ? &box->value : nullptr;
}

void SetValueMetatable(lua_State* L, int slot);

template <class T>
void PushValue(lua_State* L, const T& v) {
    auto* box = static_cast<ValueBox<T>*>(lua_newuserdatauv(L, sizeof(ValueBox<T>), 0));
    box->tag = kValueTagBase + static_cast<std::uint32_t>(ValueSlot<T>());
    new (&box->value) T(v);
    static_assert(std::is_trivially_destructible_v<T>, "value types need no finaliser");
    SetValueMetatable(L, ValueSlot<T>());
}

template <class T>
struct Stack<T, std::void_t<decltype(LuaValueName<T>::Name())>> {
    static std::string Name() { return LuaValueName<T>::Name(); }
    static int Match(lua_State* L, int i) { return ToValue<T>(L, i) ? 3 : 0; }
    static T To(lua_State* L, int i, bool& ok) {
        if (T* v = ToValue<T>(L, i)) return *v;
        ok = false;
        return T{};
    }
    static void Push(lua_State* L, const T& v) { PushValue<T>(L, v); }
};

// ---- Host handles that are not objects -------------------------------------------------------

// Shared host values that are neither objects nor described structs (cache steps, load
// operations, ...) pass through scripts unchanged: scripts hold them, test them against nil and
// hand them back. The userdata owns a copy of the shared pointer; its tag names the class. Its
// finaliser only lets go of the pointer (a script may call it by hand, more than once): a
// released handle is not a T any more.
template <class T>
struct HandleBox {
    const void* tag;
    std::shared_ptr<T> ref;
    static const void* Tag() {
        static const char tag = 0;
        return &tag;
    }
};

template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T> && !std::is_base_of_v<Object, T> &&
                                                  !std::is_base_of_v<ScriptValue, T>>> {
    using Box = HandleBox<T>;
    static std::string Name() { return "userdata"; }
    static Box* ToHandle(lua_State* L, int i) {
        void* p = lua_touserdata(L, i);
        if (!p || lua_rawlen(L, i) != sizeof(Box)) return nullptr;
        auto* box = static_cast<Box*>(p);
        return box->tag == Box::Tag() ? box : nullptr;
    }
    static int Match(lua_State* L, int i) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return 1;
        Box* box = ToHandle(L, i);
        return box && box->ref ? 3 : 0;
    }
    static std::shared_ptr<T> To(lua_State* L, int i, bool& ok) {
        int t = lua_type(L, i);
        if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
        Box* box = ToHandle(L, i);
        if (box && box->ref) return box->ref;
        ok = false;
        return nullptr;
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& v) {
        if (!v) {
            lua_pushnil(L);
            return;
        }
        auto* box = static_cast<Box*>(lua_newuserdatauv(L, sizeof(Box), 0));
        new (box) Box{Box::Tag(), v};
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, Box::Tag()) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 2);
            lua_pushcfunction(L, [](lua_State* S) -> int {
                if (Box* b = ToHandle(S, 1)) b->ref.reset();
                return 0;
            });
            lua_setfield(L, -2, "__gc");
            lua_pushliteral(L, "userdata");
            lua_setfield(L, -2, "__name");
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, Box::Tag());
        }
        lua_setmetatable(L, -2);
    }
};

// ---- Delegates -------------------------------------------------------------------------------

namespace detail {
template <class... A>
std::string ParameterList() {
    std::string out;
    int n = 0;
    (void)n;
    (
        [&] {
            ++n;
            out += (n > 1 ? ", a" : "a") + std::to_string(n) + ": " + Stack<Bare<A>>::Name();
        }(),
        ...);
    return out;
}
} // namespace detail

template <class R, class... A>
std::string Stack<Delegate<R(A...)>>::Name() {
    std::string s = "fun(" + detail::ParameterList<A...>() + ")";
    if constexpr (!std::is_void_v<R>) s += ": " + Stack<Bare<R>>::Name();
    return s;
}

// The script function's result as R. A conversion that reads fields of tables runs protected:
// the table's metamethods may raise.
[[noreturn]] void ThrowResultError(const std::string& expected);
template <class R>
R ResultOf(lua_State* L) {
    bool ok = true;
    if constexpr (RunsMetamethods<R>()) {
        std::optional<R> r;
        lua_pushvalue(L, -1);
        RunProtected(L, 1, 0, [&](lua_State* S) { r.emplace(Stack<R>::To(S, 1, ok)); });
        if (!ok) ThrowResultError(Stack<R>::Name());
        return std::move(*r);
    } else {
        R r = Stack<R>::To(L, -1, ok);
        if (!ok) ThrowResultError(Stack<R>::Name());
        return r;
    }
}

template <class R, class... A>
R CallFunction(const LuaRef& fn, A... args) {
    static_assert(sizeof...(A) + 2 <= LUA_MINSTACK, "the stack space a C function is given");
    lua_State* L = fn.Live();
    // `fn` is not used once the call has started: the function may drop its last holder.
    VmCall call(fn.core());
    StackGuard guard(L);
    PushHandler(L);
    fn.PushLive(L);
    (Stack<Bare<A>>::Push(L, args), ...);
    ProtectedCall(L, guard.base(), static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1);
    if constexpr (!std::is_void_v<R>) return ResultOf<Bare<R>>(L);
}

template <class D>
int CallDelegateClosure(lua_State* L);

// The userdata owning a host callable pushed as a Lua function. Its finaliser empties it (a
// script may call the finaliser by hand): calling an emptied one raises an error.
template <class D>
struct DelegateBox {
    const void* tag;
    D fn;
    static const void* Tag() {
        static const char tag = 0;
        return &tag;
    }
    static DelegateBox* From(lua_State* L, int i) {
        void* p = lua_touserdata(L, i);
        if (!p || lua_rawlen(L, i) != sizeof(DelegateBox)) return nullptr;
        auto* box = static_cast<DelegateBox*>(p);
        return box->tag == Tag() ? box : nullptr;
    }
    static int Gc(lua_State* L) {
        if (DelegateBox* box = From(L, 1)) box->fn = nullptr;
        return 0;
    }
};

template <class R, class... A>
void PushDelegate(lua_State* L, const Delegate<R(A...)>& d) {
    if (!d) {
        lua_pushnil(L);
        return;
    }
    using D = Delegate<R(A...)>;
    using Box = DelegateBox<D>;
    new (lua_newuserdatauv(L, sizeof(Box), 0)) Box{Box::Tag(), d};
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, Box::Tag()) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, &Box::Gc);
        lua_setfield(L, -2, "__gc");
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, Box::Tag());
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &CallDelegateClosure<D>, 1);
}

} // namespace Engine::Lua

#include "lua/bind/LuaRoutine.h"
