#pragma once
// LuaManager's typed lookups. A missing value gives the type's empty value (null callable,
// zero); a value of another type throws Engine::ArgumentException.
#include "engine/reflect/ValueTraits.h"
#include "lua/LuaManager.h"

namespace LuaFramework {

template <class T>
T LuaManager::GetFunc(const std::string& name) {
    Engine::Variant v = GetValue(name);
    if (v.IsEmpty()) return T{};
    return Engine::ValueTraits<T>::FromVariant(v);
}

template <class T>
T LuaManager::GetFuncInPath(const std::string& path) {
    Engine::Variant v = GetValueInPath(path);
    if (v.IsEmpty()) return T{};
    return Engine::ValueTraits<T>::FromVariant(v);
}

} // namespace LuaFramework
