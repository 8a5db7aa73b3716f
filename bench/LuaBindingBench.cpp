// Calls across the Lua boundary through our typed thunks, against hand-written Lua C functions
// doing the same work without any type check (plain lua_touserdata / lua_tonumber), in the
// same run. Both sides are reached the same way from Lua (a function in a table; an object whose
// __index and __newindex are C functions looking the member up in a table), so the ratio is
// the price of the thunks themselves: type checks, conversions, exception guards.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/LuaEnv.h"

namespace {

using namespace Engine;

class BenchProbe : public Object {
    CORVANE_OBJECT(BenchProbe, Object)
public:
    double Get(double v) { return v + m_value; }
    double value() const { return m_value; }
    void set_value(double v) { m_value = v; }
    void Call(const Delegate<void(int)>& fn) { m_fn = fn; }
    const Delegate<void(int)>& fn() const { return m_fn; }
    static double Add(double a, double b) { return a + b; }

    template <class R>
    static void Describe(R& r) {
        r.method("Get", &BenchProbe::Get);
        r.property("value", &BenchProbe::value, &BenchProbe::set_value);
        r.method("Call", &BenchProbe::Call);
        r.method("Add", &BenchProbe::Add);
    }

    double m_value = 1.0;
    Delegate<void(int)> m_fn;
};
CORVANE_DEFINE_TYPE(BenchProbe, "BenchProbe")
CORVANE_LUA_EXPORT(BenchProbe)

// ---- the hand-written peer --------------------------------------------------------------------

struct PeerObject {
    double value = 1.0;
};

int PeerAdd(lua_State* L) {
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}
int PeerGet(lua_State* L) {
    auto* o = static_cast<PeerObject*>(lua_touserdata(L, 1));
    lua_pushnumber(L, lua_tonumber(L, 2) + o->value);
    return 1;
}
int PeerValue(lua_State* L) {
    lua_pushnumber(L, static_cast<PeerObject*>(lua_touserdata(L, 1))->value);
    return 1;
}
int PeerSetValue(lua_State* L) {
    static_cast<PeerObject*>(lua_touserdata(L, 1))->value = lua_tonumber(L, 3);
    return 0;
}
// Upvalue 1: name -> method (function) or getter (light C function).
int PeerIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto getter = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
        lua_settop(L, 2);
        return getter(L);
    }
    return 1;
}
int PeerNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        auto setter = reinterpret_cast<lua_CFunction>(lua_touserdata(L, -1));
        lua_settop(L, 3);
        return setter(L);
    }
    return 0;
}

void InstallPeer(lua_State* L) {
    lua_newtable(L);
    lua_pushcfunction(L, &PeerAdd);
    lua_setfield(L, -2, "Add");
    lua_setglobal(L, "Peer");

    new (lua_newuserdatauv(L, sizeof(PeerObject), 0)) PeerObject();
    lua_newtable(L);  // metatable
    lua_newtable(L);  // members
    lua_pushcfunction(L, &PeerGet);
    lua_setfield(L, -2, "Get");
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&PeerValue));
    lua_setfield(L, -2, "value");
    lua_pushcclosure(L, &PeerIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_newtable(L);  // setters
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&PeerSetValue));
    lua_setfield(L, -2, "value");
    lua_pushcclosure(L, &PeerNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "peer");
}

constexpr int kCalls = 1'000'000;

struct Fixture {
    Lua::LuaEnv env;
    Ref<BenchProbe> probe = New<BenchProbe>();
    Fixture() {
        env.SetGlobal("probe", Variant(probe));
        InstallPeer(env.state());
    }
};

void RunLoop(benchmark::State& state, const std::string& body) {
    Fixture f;
    const std::string chunk = "for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
    for (auto _ : state) f.env.DoString(chunk);
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StaticCall_Ours(benchmark::State& s) { RunLoop(s, "BenchProbe.Add(i, 2)"); }
void BM_StaticCall_Peer(benchmark::State& s) { RunLoop(s, "Peer.Add(i, 2)"); }
void BM_MethodCall_Ours(benchmark::State& s) { RunLoop(s, "probe:Get(i)"); }
void BM_MethodCall_Peer(benchmark::State& s) { RunLoop(s, "peer:Get(i)"); }
void BM_PropertyReadWrite_Ours(benchmark::State& s) { RunLoop(s, "probe.value = probe.value + 1"); }
void BM_PropertyReadWrite_Peer(benchmark::State& s) { RunLoop(s, "peer.value = peer.value + 1"); }
BENCHMARK(BM_StaticCall_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StaticCall_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCall_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodCall_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyReadWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyReadWrite_Peer)->Unit(benchmark::kMillisecond);

// C++ calling a Lua function with one argument.
void BM_Callback_Ours(benchmark::State& state) {
    Fixture f;
    f.env.DoString("n = 0; probe:Call(function(v) n = n + v end)");
    const auto& fn = f.probe->fn();
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) fn(1);
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    f.probe->Call(nullptr);
}

void BM_Callback_Peer(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.env.state();
    f.env.DoString("n = 0; peerFn = function(v) n = n + v end");
    lua_getglobal(L, "peerFn");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushinteger(L, 1);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Callback_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Callback_Peer)->Unit(benchmark::kMillisecond);

} // namespace
