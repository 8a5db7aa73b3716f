// `require` of a 1 MiB signed module end to end (reading its bytes, the RSA check, XXTEA
// decryption, compiling and running the chunk) through the verifying loader, against loading and
// running the same plain source with luaL_loadbuffer: the ratio is what signing costs at load
// time. Both run in the same VM, timed alternately inside every iteration (the order swapped
// from one iteration to the next), so that both see the same machine and share the collection
// of each other's garbage: timings on this machine drift by tens of percent between runs.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <string>

#include "lua/LuaAsset.h"
#include "lua/ScriptSigner.h"
#include "lua/SignatureLoader.h"
#include "lua/bind/LuaEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LargeModule(std::size_t bytes) {
    std::string out = "local M = {}\n";
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += "M[" + std::to_string(i) + "] = \"the quick brown fox jumps over the lazy dog " + std::to_string(i) + "\"\n";
    out += "return M\n";
    return out;
}

const std::string& Source() {
    static const std::string source = LargeModule(std::size_t(1) << 20);
    return source;
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_RequireSignedModule(benchmark::State& state) {
    auto keys = LuaFramework::ScriptSigner::GenerateKeyPair();
    const std::string signedBytes =
        LuaFramework::ScriptSigner::Sign(keys.privatePem, Source(), LuaFramework::LuaAsset::ScriptDecodeKey());
    // The reader hands over a buffer of its own, as reading the module from its bundle does.
    LuaFramework::SignatureLoader loader(keys.publicKeyText, [&](const std::string&) {
        return std::make_pair(false, std::optional<std::string>(signedBytes));
    });
    Engine::Lua::LuaEnv env(Engine::Lua::LuaEnv::Options{.fileSearchers = false});
    env.AddLoader([&](const std::string& name) { return loader.Load(name); });
    lua_State* L = env.state();

    auto ours = [&] { env.DoString("assert(require('big')[1])"); };
    auto peer = [&] {
        if (luaL_loadbuffer(L, Source().data(), Source().size(), "=big") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK ||
            lua_geti(L, -1, 1) != LUA_TSTRING)
            state.SkipWithError("the plain module did not load");
        lua_settop(L, 0);
    };
    double oursMs = 0, peerMs = 0, loaderMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const bool oursFirst = (rounds++ & 1) == 0;
        for (int half = 0; half < 2; ++half) {
            const bool runOurs = (half == 0) == oursFirst;
            env.DoString("package.loaded.big = nil");  // so that require loads it again
            const auto t0 = Clock::now();
            if (runOurs) ours();
            else peer();
            (runOurs ? oursMs : peerMs) += MsSince(t0);
        }
        // The loader's own share of ours (reading, verifying, decrypting), on its own.
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(loader.Load("big"));
        loaderMs += MsSince(t0);
    }
    const double n = static_cast<double>(rounds);
    state.counters["ours_ms"] = oursMs / n;
    state.counters["peer_ms"] = peerMs / n;
    state.counters["loader_ms"] = loaderMs / n;
    state.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(Source().size()) * state.iterations());
}
BENCHMARK(BM_RequireSignedModule)->Unit(benchmark::kMillisecond);

} // namespace
