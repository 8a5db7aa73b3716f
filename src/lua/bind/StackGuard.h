#pragma once
// The one way binding code saves and restores the Lua stack. Include only from .cpp files (it
// pulls in the Lua headers).
//
//   StackGuard guard(L);                         // the top goes back where it was, always
//   StackGuard guard(L, StackGuard::Leaves, 1);  // the scope promises to leave one value more
//
// A scope also ends by unwinding: in the C++ build of Lua a Lua error is a C++ exception too.
// - A restoring guard puts the top back on every exit, unwinding included. It is the guard of
//   host code that enters the VM: its calls into Lua are protected, so what unwinds through it
//   is a host exception (a LuaError thrown after a failed call, a failed conversion), and the
//   stack is left as the host found it.
// - A promising guard checks in debug builds, when its scope ends normally, that the scope left
//   what it promised; it leaves an unwinding stack alone. It is the guard of code running in a
//   C function called by Lua, where a Lua error in flight has its error object on top and the
//   protected call that catches it sets the stack back itself.
#include <lua.hpp>

#include <cassert>
#include <exception>

namespace Engine::Lua {

class StackGuard {
public:
    enum Promise { Leaves };

    explicit StackGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
    StackGuard(lua_State* L, Promise, int leaves) : m_L(L), m_top(lua_gettop(L)), m_leaves(leaves) {
#ifndef NDEBUG
        m_exceptions = std::uncaught_exceptions();
#endif
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

    ~StackGuard() {
        if (m_leaves == kRestore) {
            lua_settop(m_L, m_top);
            return;
        }
#ifndef NDEBUG
        if (std::uncaught_exceptions() == m_exceptions)
            assert(lua_gettop(m_L) == m_top + m_leaves && "Lua stack unbalanced at the end of a scope");
#endif
    }

    // The top the scope found (the index just below its own values).
    int base() const { return m_top; }

private:
    static constexpr int kRestore = -1;

    lua_State* m_L;
    int m_top;
    int m_leaves = kRestore;
#ifndef NDEBUG
    int m_exceptions = 0;
#endif
};

} // namespace Engine::Lua
