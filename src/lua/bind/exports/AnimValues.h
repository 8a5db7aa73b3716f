#pragma once
// Curves, keys, gradients and animator state records on the Lua stack: value boxes, like the
// math values (a read of a host member gives a fresh copy; methods change the box in place).
// Include from the export files that pass them, before their registrations.
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/AnimatorStateInfo.h"
#include "engine/anim/Gradient.h"
#include "engine/anim/Keyframe.h"
#include "lua/bind/Stack.h"

namespace Engine::Lua {

#define CORVANE_LUA_ANIM_VALUE_NAME(T)           \
    template <>                                  \
    struct LuaValueName<T> {                     \
        static const char* Name() { return #T; } \
    };
CORVANE_LUA_ANIM_VALUE_NAME(Keyframe)
CORVANE_LUA_ANIM_VALUE_NAME(AnimationCurve)
CORVANE_LUA_ANIM_VALUE_NAME(GradientColorKey)
CORVANE_LUA_ANIM_VALUE_NAME(GradientAlphaKey)
CORVANE_LUA_ANIM_VALUE_NAME(Gradient)
CORVANE_LUA_ANIM_VALUE_NAME(AnimatorStateInfo)
#undef CORVANE_LUA_ANIM_VALUE_NAME

// A curve owns its list of keys, so its box has a finaliser (registered with the class as
// "__gc", see CurveInBox), which plain math values do without. It empties the curve rather
// than destroying it, so that calling it again, or using the curve after it, is harmless.
template <>
struct Stack<AnimationCurve> {
    static std::string Name() { return "AnimationCurve"; }
    static int Match(lua_State* L, int i) { return ToValue<AnimationCurve>(L, i) ? 3 : 0; }
    static AnimationCurve To(lua_State* L, int i, bool& ok) {
        if (AnimationCurve* v = ToValue<AnimationCurve>(L, i)) return *v;
        ok = false;
        return {};
    }
    static void Push(lua_State* L, const AnimationCurve& v) {
        auto* box = static_cast<ValueBox<AnimationCurve>*>(lua_newuserdatauv(L, sizeof(ValueBox<AnimationCurve>), 0));
        box->tag = kValueTagBase + static_cast<std::uint32_t>(ValueSlot<AnimationCurve>());
        new (&box->value) AnimationCurve(v);
        SetValueMetatable(L, ValueSlot<AnimationCurve>());  // after the value exists: then it may be finalised
    }
};

// The curve inside a box, in place: what the finaliser ends.
struct CurveInBox {
    AnimationCurve* curve = nullptr;
};
template <>
struct Stack<CurveInBox> {
    static std::string Name() { return "AnimationCurve"; }
    static int Match(lua_State* L, int i) { return ToValue<AnimationCurve>(L, i) ? 3 : 0; }
    static CurveInBox To(lua_State* L, int i, bool& ok) {
        AnimationCurve* v = ToValue<AnimationCurve>(L, i);
        if (!v) ok = false;
        return {v};
    }
    static void Push(lua_State* L, CurveInBox) { lua_pushnil(L); }
};

} // namespace Engine::Lua
