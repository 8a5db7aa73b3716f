// `require` of a 1 MiB signed module end to end (RSA check, XXTEA decryption, compiling and
// running the chunk) through the verifying loader, against loading and running the same
// plain source with luaL_loadbuffer: the ratio is what signing costs at load time.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "lua/LuaAsset.h"
#include "lua/ScriptSigner.h"
#include "lua/SignatureLoader.h"
#include "lua/bind/LuaEnv.h"

namespace {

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

void BM_RequireSignedModule(benchmark::State& state) {
    auto keys = LuaFramework::ScriptSigner::GenerateKeyPair();
    const std::string signedBytes =
        LuaFramework::ScriptSigner::Sign(keys.privatePem, Source(), LuaFramework::LuaAsset::ScriptDecodeKey());
    LuaFramework::SignatureLoader loader(keys.publicKeyText, [&](const std::string&) {
        return std::make_pair(false, std::optional<std::string>(signedBytes));
    });
    Engine::Lua::LuaEnv env(Engine::Lua::LuaEnv::Options{.fileSearchers = false});
    env.AddLoader([&](const std::string& name) { return loader.Load(name); });
    for (auto _ : state) env.DoString("package.loaded.big = nil; assert(require('big')[1])");
    state.SetBytesProcessed(static_cast<std::int64_t>(Source().size()) * state.iterations());
}
BENCHMARK(BM_RequireSignedModule)->Unit(benchmark::kMillisecond);

void BM_LoadPlainModule(benchmark::State& state) {
    Engine::Lua::LuaEnv env;
    lua_State* L = env.state();
    for (auto _ : state) {
        if (luaL_loadbuffer(L, Source().data(), Source().size(), "=big") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(Source().size()) * state.iterations());
}
BENCHMARK(BM_LoadPlainModule)->Unit(benchmark::kMillisecond);

} // namespace
