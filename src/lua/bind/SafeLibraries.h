#pragma once
// Lua's standard libraries as scripts get them: everything, less what lets a script write into
// the host's memory. Lua trusts precompiled chunks (their bytecode is not checked), native
// libraries run anything, and the debug library can swap the values host functions keep
// beside them (their upvalues) or on the stack of a host call in progress. So:
//   - load, loadfile, dofile and the file searcher of `require` take source text only;
//   - package.loadlib and the searchers of native modules are gone;
//   - debug.getregistry is gone; debug.getupvalue, setupvalue and upvalueid do not reach the
//     upvalues of C functions, nor debug.getlocal and setlocal the stack of a C function's
//     call. Inspection and hooks over scripts work as before (tracebacks, debuggers).
struct lua_State;

namespace Engine::Lua {

// `fileSearchers` false leaves `require` only the preload searcher (the host adds its own).
void OpenSafeLibraries(lua_State* L, bool fileSearchers);

} // namespace Engine::Lua
