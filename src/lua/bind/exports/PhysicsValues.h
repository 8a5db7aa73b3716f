#pragma once
// The value types of rays and physics queries as they cross into scripts: Ray, Bounds,
// LayerMask, RaycastHit and RaycastHit2D travel as value boxes like Vector3 does. An export
// that takes or returns one of them includes this header. Include only from .cpp files.
#include "engine/math/Bounds.h"
#include "engine/math/Ray.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/RaycastHit2D.h"
#include "lua/bind/Stack.h"

namespace Engine::Lua {

template <>
struct LuaValueName<Ray> {
    static const char* Name() { return "Ray"; }
};
template <>
struct LuaValueName<Bounds> {
    static const char* Name() { return "Bounds"; }
};
template <>
struct LuaValueName<LayerMask> {
    static const char* Name() { return "LayerMask"; }
};
template <>
struct LuaValueName<RaycastHit> {
    static const char* Name() { return "RaycastHit"; }
};
template <>
struct LuaValueName<RaycastHit2D> {
    static const char* Name() { return "RaycastHit2D"; }
};

} // namespace Engine::Lua
