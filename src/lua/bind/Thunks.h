#pragma once
// The Lua C functions that call host members, instantiated per member type at compile time.
// Include only from .cpp files.
//
// Every thunk converts its arguments with Stack<T> (a wrong type raises the usual
// "bad argument" error), calls the member, and turns a host exception into a Lua error with
// its message. Lua errors are C++ exceptions in the C++ build of Lua, so they unwind through
// these frames and run their destructors.
#include <exception>
#include <tuple>
#include <utility>

#include "engine/base/Event.h"
#include "lua/bind/ClassRegistry.h"
#include "lua/bind/Stack.h"

namespace Engine::Lua {

// Raises the message of a host exception as a Lua error, with the script position.
[[noreturn]] void RaiseHostError(lua_State* L, const char* message);

template <class Fn>
auto Protect(lua_State* L, Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const std::exception& e) {
        // Raised from inside the handler: the C++ exception is finished with once Lua's own
        // error unwinds out of it.
        RaiseHostError(L, e.what());
    }
}

// How a parameter of type A is taken from the stack and handed to the member.
template <class A, class = void>
struct Arg {
    using S = Stack<Bare<A>>;
    using Stored = Bare<A>;
    static Stored Get(lua_State* L, int i) {
        bool ok = true;
        Stored v = S::To(L, i, ok);
        if (!ok) RaiseTypeError(L, i, S::Name());
        return v;
    }
    static decltype(auto) Pass(Stored& v) { return std::forward<A>(v); }
    static int Match(lua_State* L, int i) { return S::Match(L, i); }
    static std::string Name() { return S::Name(); }
};

// Host objects by reference: must not be null.
template <class A>
struct Arg<A, std::enable_if_t<std::is_lvalue_reference_v<A> && std::is_base_of_v<Object, Bare<A>>>> {
    using T = Bare<A>;
    using Stored = T*;
    static Stored Get(lua_State* L, int i) {
        bool ok = true;
        T* v = ObjectStack<T>::Get(L, i, ok);
        if (!ok || !v) RaiseTypeError(L, i, ObjectStack<T>::Name());
        return v;
    }
    static A Pass(Stored& v) { return *v; }
    static int Match(lua_State* L, int i) {
        int m = ObjectStack<T>::Match(L, i);
        return m == 1 ? 0 : m;
    }
    static std::string Name() { return ObjectStack<T>::Name(); }
};

// Raises "bad value for property 'name' (T expected, got X)" for an assignment (self, key, value).
[[noreturn]] void RaisePropertyTypeError(lua_State* L, const std::string& expected);

// The value of a property assignment: the stack holds (self, key, value).
template <class A>
typename Arg<A>::Stored SetterValue(lua_State* L) {
    bool ok = true;
    if constexpr (std::is_same_v<typename Arg<A>::Stored, Bare<A>>) {
        auto v = Arg<A>::S::To(L, 3, ok);
        if (!ok) RaisePropertyTypeError(L, Arg<A>::Name());
        return v;
    } else {
        return Arg<A>::Get(L, 3);
    }
}

template <class R>
void PushResult(lua_State* L, R&& r) {
    using B = Bare<R>;
    if constexpr (std::is_base_of_v<Object, B>)
        PushObject(L, const_cast<Object*>(static_cast<const Object*>(&r)));  // returned by reference
    else
        Stack<B>::Push(L, std::forward<R>(r));
}

// Converts the arguments from `first` on, calls `fn` with them, pushes the result.
template <class R, class... A, class Fn, std::size_t... I>
int CallWithImpl(lua_State* L, int first, Fn&& fn, std::index_sequence<I...>) {
    std::tuple<typename Arg<A>::Stored...> args{Arg<A>::Get(L, first + static_cast<int>(I))...};
    if constexpr (std::is_void_v<R>) {
        fn(Arg<A>::Pass(std::get<I>(args))...);
        return 0;
    } else {
        PushResult<R>(L, fn(Arg<A>::Pass(std::get<I>(args))...));
        return 1;
    }
}

template <class R, class... A, class Fn>
int CallWith(lua_State* L, int first, Fn&& fn) {
    return CallWithImpl<R, A...>(L, first, std::forward<Fn>(fn), std::index_sequence_for<A...>{});
}

// Overload choice: every parameter must accept its argument by the rules of a call without
// overloads (a missing argument is nil there too). An overload taking exactly as many arguments
// as given fits better than one that leaves some out; one taking fewer fits not at all (the
// count tells overloads apart). 0: no fit.
constexpr int kExactCountScore = 1000;
template <class... A>
int MatchArgs(lua_State* L, int first) {
    const int given = lua_gettop(L) - first + 1;
    if (given > static_cast<int>(sizeof...(A))) return 0;
    int score = 1;
    int i = first;
    bool fits = true;
    (void)i;
    (
        [&] {
            int m = fits ? Arg<A>::Match(L, i++) : 0;
            if (m == 0) fits = false;
            score += m;
        }(),
        ...);
    if (!fits) return 0;
    return given == static_cast<int>(sizeof...(A)) ? score + kExactCountScore : score;
}

// `self` of an instance member: a live host object of type T, or a value of value type T.
template <class T>
T* CheckSelf(lua_State* L) {
    if constexpr (std::is_base_of_v<Object, T>) {
        ObjectBox* box = ToBox(L, 1);
        if (!box || !BoxIsA(box, TypeOf<T>())) RaiseTypeError(L, 1, T::StaticType().name());
        if (!IsLiveObject(box)) RaiseDestroyed(L, 1, box->type->name());
        return static_cast<T*>(box->ref.get());
    } else {
        T* v = ToValue<T>(L, 1);
        if (!v) RaiseTypeError(L, 1, LuaValueName<T>::Name());
        return v;
    }
}

template <Invoker Invoke>
int ClosureThunk(lua_State* L) {
    return Invoke(L, lua_touserdata(L, lua_upvalueindex(1)));
}

// ---- Members ---------------------------------------------------------------------------------

template <class T, class Fn>
struct MethodThunk;

template <class T, class C, class R, class... A>
struct MethodThunk<T, R (C::*)(A...)> {
    using Fn = R (C::*)(A...);
    static int Invoke(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            return CallWith<R, A...>(L, 2, [&](auto&&... a) -> R { return (self->*fn)(std::forward<decltype(a)>(a)...); });
        });
    }
    static int Match(lua_State* L, int first) { return MatchArgs<A...>(L, first); }
};

template <class T, class C, class R, class... A>
struct MethodThunk<T, R (C::*)(A...) const> {
    using Fn = R (C::*)(A...) const;
    static int Invoke(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        const T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            return CallWith<R, A...>(L, 2, [&](auto&&... a) -> R { return (self->*fn)(std::forward<decltype(a)>(a)...); });
        });
    }
    static int Match(lua_State* L, int first) { return MatchArgs<A...>(L, first); }
};

template <class T, class R, class... A>
struct MethodThunk<T, R (*)(A...)> {
    using Fn = R (*)(A...);
    static int Invoke(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        return Protect(L, [&] {
            return CallWith<R, A...>(L, 1, [&](auto&&... a) -> R { return fn(std::forward<decltype(a)>(a)...); });
        });
    }
    static int Match(lua_State* L, int first) { return MatchArgs<A...>(L, first); }
};

// A free function whose first parameter is the object, called as obj:Name(...).
template <class T, class Fn>
struct ExtensionThunk;
template <class T, class R, class Self, class... A>
struct ExtensionThunk<T, R (*)(Self, A...)> {
    using Fn = R (*)(Self, A...);
    static int Invoke(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            return CallWith<R, A...>(L, 2, [&](auto&&... a) -> R {
                if constexpr (std::is_pointer_v<Self>)
                    return fn(self, std::forward<decltype(a)>(a)...);
                else
                    return fn(*self, std::forward<decltype(a)>(a)...);
            });
        });
    }
    static int Match(lua_State* L, int first) { return MatchArgs<A...>(L, first); }
};

// Fields: get pushes, set reads the value at 3 (self, key, value).
template <class T, class C, class F>
struct FieldThunk {
    using M = F C::*;
    static int Get(lua_State* L, const void* data) {
        M m = *static_cast<const M*>(data);
        T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            PushResult<const F&>(L, self->*m);
            return 1;
        });
    }
    static int Set(lua_State* L, const void* data) {
        M m = *static_cast<const M*>(data);
        T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            self->*m = SetterValue<F>(L);
            return 0;
        });
    }
};

template <class T, class G>
struct GetterThunk;

template <class T, class C, class G>
struct GetterThunk<T, G (C::*)() const> {
    using Fn = G (C::*)() const;
    static int Get(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        const T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            PushResult<G>(L, (self->*fn)());
            return 1;
        });
    }
};

template <class T, class G>
struct GetterThunk<T, G (*)()> {
    using Fn = G (*)();
    static int Get(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        return Protect(L, [&] {
            PushResult<G>(L, fn());
            return 1;
        });
    }
};

template <class T, class S>
struct SetterThunk;

template <class T, class C, class S>
struct SetterThunk<T, void (C::*)(S)> {
    using Fn = void (C::*)(S);
    static int Set(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        T* self = CheckSelf<T>(L);
        return Protect(L, [&] {
            auto v = SetterValue<S>(L);
            (self->*fn)(Arg<S>::Pass(v));
            return 0;
        });
    }
};

template <class T, class S>
struct SetterThunk<T, void (*)(S)> {
    using Fn = void (*)(S);
    static int Set(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        return Protect(L, [&] {
            auto v = SetterValue<S>(L);
            fn(Arg<S>::Pass(v));
            return 0;
        });
    }
};

// An event of a host object or class, as scripts see it: ev:Add(fn), ev:Remove(fn),
// ev:RemoveAll(). The same function removes what it added. Each handler signature has its own
// tag, so a proxy of one event type is never taken for another's (or for any other userdata).
// The finaliser lets go of the event (a script may call it by hand): a released proxy raises.
template <class... E>
struct EventProxy {
    const void* tag;
    Ref<Object> owner;     // keeps the object of an instance event alive; null for static events
    Event<E...>* event;    // null once released

    static const void* Tag() {
        static const char tag = 0;
        return &tag;
    }
    // "Event(integer, string)": the handler's parameter types.
    static std::string Name() {
        std::string out = "Event(";
        bool first = true;
        ((out += (first ? "" : ", ") + Arg<E>::Name(), first = false), ...);
        (void)first;
        return out + ")";
    }
    static EventProxy* From(lua_State* L, int i) {
        void* p = lua_touserdata(L, i);
        if (!p || lua_rawlen(L, i) != sizeof(EventProxy)) return nullptr;
        auto* proxy = static_cast<EventProxy*>(p);
        return proxy->tag == Tag() ? proxy : nullptr;
    }
    // The event of the proxy at 1, or raises.
    static Event<E...>& Check(lua_State* L) {
        EventProxy* p = From(L, 1);
        if (!p) RaiseTypeError(L, 1, Name());
        if (!p->event) luaL_error(L, "attempt to use a released event");
        if (p->owner && p->owner->IsDestroyed()) RaiseDestroyed(L, 1, p->owner->GetTypeInfo().name());
        return *p->event;
    }

    static int Add(lua_State* L) {
        Event<E...>& event = Check(L);
        auto d = Arg<Delegate<void(E...)>>::Get(L, 2);
        if (!d) RaiseTypeError(L, 2, "function");
        return Protect(L, [&] {
            event.Add(std::move(d));
            return 0;
        });
    }
    static int Remove(lua_State* L) {
        Event<E...>& event = Check(L);
        auto d = Arg<Delegate<void(E...)>>::Get(L, 2);
        return Protect(L, [&] {
            lua_pushboolean(L, d && event.Remove(d));
            return 1;
        });
    }
    static int RemoveAll(lua_State* L) {
        Check(L).RemoveAll();
        return 0;
    }
    static int Gc(lua_State* L) {
        if (EventProxy* p = From(L, 1)) {
            p->owner.reset();
            p->event = nullptr;
        }
        return 0;
    }

    static void Push(lua_State* L, Ref<Object> owner, Event<E...>* event) {
        auto* p = static_cast<EventProxy*>(lua_newuserdatauv(L, sizeof(EventProxy), 0));
        new (p) EventProxy{Tag(), std::move(owner), event};
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, Tag()) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 3);
            lua_createtable(L, 0, 3);
            lua_pushcfunction(L, &EventProxy::Add);
            lua_setfield(L, -2, "Add");
            lua_pushcfunction(L, &EventProxy::Remove);
            lua_setfield(L, -2, "Remove");
            lua_pushcfunction(L, &EventProxy::RemoveAll);
            lua_setfield(L, -2, "RemoveAll");
            lua_setfield(L, -2, "__index");
            lua_pushcfunction(L, &EventProxy::Gc);
            lua_setfield(L, -2, "__gc");
            std::string name = Name();
            lua_pushlstring(L, name.data(), name.size());
            lua_setfield(L, -2, "__name");
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, Tag());
        }
        lua_setmetatable(L, -2);
    }
};

template <class T, class Accessor>
struct EventThunk;
template <class T, class C, class... E>
struct EventThunk<T, Event<E...>& (C::*)()> {
    using Fn = Event<E...>& (C::*)();
    static int Get(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        T* self = CheckSelf<T>(L);
        EventProxy<E...>::Push(L, self->shared_from_this(), &(self->*fn)());
        return 1;
    }
};
template <class T, class... E>
struct EventThunk<T, Event<E...>& (*)()> {
    using Fn = Event<E...>& (*)();
    static int Get(lua_State* L, const void* data) {
        Fn fn = *static_cast<const Fn*>(data);
        EventProxy<E...>::Push(L, nullptr, &fn());
        return 1;
    }
};

// A host callable pushed as a Lua function (upvalue 1: the userdata owning it).
template <class D>
struct DelegateCall;
template <class R, class... A>
struct DelegateCall<Delegate<R(A...)>> {
    static int Call(lua_State* L) {
        auto* box = DelegateBox<Delegate<R(A...)>>::From(L, lua_upvalueindex(1));
        if (!box || !box->fn) return luaL_error(L, "attempt to call a released host function");
        const Delegate<R(A...)>& d = box->fn;  // the closure running keeps its box
        return Protect(L, [&] {
            return CallWith<R, A...>(L, 1, [&](auto&&... a) -> R { return d(std::forward<decltype(a)>(a)...); });
        });
    }
};

template <class D>
int CallDelegateClosure(lua_State* L) {
    return DelegateCall<D>::Call(L);
}

} // namespace Engine::Lua
