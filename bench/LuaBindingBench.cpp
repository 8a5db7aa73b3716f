// Calls across the Lua boundary through our typed thunks, against hand-written Lua C functions
// doing the same work without any type check (plain lua_touserdata / lua_tonumber), in the
// same run. Both sides are reached the same way from Lua (a function in a table; an object whose
// __index and __newindex are C functions looking the member up in a table), so the ratio is
// the price of the thunks themselves: type checks, conversions, exception guards.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdint>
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

// Calls per timed half of a round.
constexpr int kCalls = 200'000;

struct Fixture {
    Lua::LuaEnv env;
    Ref<BenchProbe> probe = New<BenchProbe>();
    Fixture() {
        env.SetGlobal("probe", Variant(probe));
        InstallPeer(env.state());
    }
};

// Ours and the peer side by side: every iteration times one batch of each, the order swapped
// from one iteration to the next, so that both see the same machine (this one's timings drift
// by tens of percent between runs). Counters: ns per call of each, and their ratio.
template <class Ours, class Peer>
void Paired(benchmark::State& state, Ours&& ours, Peer&& peer) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, peerNs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const bool oursFirst = (rounds++ & 1) == 0;
        for (int half = 0; half < 2; ++half) {
            const bool runOurs = (half == 0) == oursFirst;
            const auto t0 = Clock::now();
            if (runOurs) ours();
            else peer();
            (runOurs ? oursNs : peerNs) += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
    }
    const double calls = static_cast<double>(rounds) * kCalls;
    state.counters["ours_ns"] = oursNs / calls;
    state.counters["peer_ns"] = peerNs / calls;
    state.counters["ratio"] = peerNs > 0 ? oursNs / peerNs : 0;
}

void PairedLoops(benchmark::State& state, const std::string& oursBody, const std::string& peerBody) {
    Fixture f;
    const std::string loop = "for i = 1, " + std::to_string(kCalls) + " do ";
    const std::string oursChunk = loop + oursBody + " end", peerChunk = loop + peerBody + " end";
    Paired(state, [&] { f.env.DoString(oursChunk); }, [&] { f.env.DoString(peerChunk); });
}

void BM_LuaStaticCall(benchmark::State& s) { PairedLoops(s, "BenchProbe.Add(i, 2)", "Peer.Add(i, 2)"); }
void BM_LuaMethodCall(benchmark::State& s) { PairedLoops(s, "probe:Get(i)", "peer:Get(i)"); }
void BM_LuaPropertyReadWrite(benchmark::State& s) {
    PairedLoops(s, "probe.value = probe.value + 1", "peer.value = peer.value + 1");
}
BENCHMARK(BM_LuaStaticCall);
BENCHMARK(BM_LuaMethodCall);
BENCHMARK(BM_LuaPropertyReadWrite);

// C++ calling a Lua function with one argument: a Delegate made from a script function against
// lua_rawgeti + lua_pcall of the same kind of function, without a traceback handler.
void BM_LuaCallback(benchmark::State& state) {
    Fixture f;
    lua_State* L = f.env.state();
    f.env.DoString("n = 0; probe:Call(function(v) n = n + v end); peerFn = function(v) n = n + v end");
    const auto& fn = f.probe->fn();
    lua_getglobal(L, "peerFn");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    Paired(
        state,
        [&] {
            for (int i = 0; i < kCalls; ++i) fn(1);
        },
        [&] {
            for (int i = 0; i < kCalls; ++i) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
                lua_pushinteger(L, 1);
                if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
            }
        });
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    f.probe->Call(nullptr);
}
BENCHMARK(BM_LuaCallback);

} // namespace
