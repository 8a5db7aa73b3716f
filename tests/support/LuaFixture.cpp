/*
 * Reads the current Lua stack height, so `env` must exist.
 */
#include "support/LuaFixture.h"

#include <lua.hpp>

namespace CorvaneTest {

int LuaFixture::Top() const { return lua_gettop(env->state()); }

} // namespace CorvaneTest
