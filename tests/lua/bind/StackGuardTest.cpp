// The stack guard of the binding code: a restoring guard puts the top back on every exit,
// unwinding included; a scope that promised what it leaves is checked in debug builds.
#include <gtest/gtest.h>

#include <stdexcept>

#include "lua/bind/StackGuard.h"

namespace {

using Engine::Lua::StackGuard;

class StackGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        lua_pushinteger(L, 1);
    }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

TEST_F(StackGuardTest, ARestoringGuardPutsTheTopBackOnEveryExit) {
    {
        StackGuard guard(L);
        EXPECT_EQ(guard.base(), 1);
        lua_pushinteger(L, 2);
        lua_pushinteger(L, 3);
    }
    EXPECT_EQ(lua_gettop(L), 1);
    try {
        StackGuard guard(L);
        lua_pushinteger(L, 2);
        throw std::runtime_error("host error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(StackGuardTest, APromisingGuardKeepsWhatItPromisedAndLeavesAnErrorInFlightAlone) {
    {
        StackGuard guard(L, StackGuard::Leaves, 1);
        lua_pushinteger(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 1);
    // A Lua error unwinds through the guard of the C function raising it; its error object is
    // on top until the protected call takes it.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        StackGuard guard(S, StackGuard::Leaves, 0);
        lua_pushinteger(S, 5);
        return luaL_error(S, "script error");
    });
    EXPECT_NE(lua_pcall(L, 0, 0, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "script error");
    lua_settop(L, 1);
}

#ifndef NDEBUG
TEST_F(StackGuardTest, AnUnbalancedScopeAssertsInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            StackGuard guard(L, StackGuard::Leaves, 0);
            lua_pushinteger(L, 2);
        },
        "Lua stack unbalanced");
}
#endif

} // namespace
