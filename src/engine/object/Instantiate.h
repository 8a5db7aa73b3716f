#pragma once
// Copies of scene objects (templates loaded from bundles, or live objects): the whole hierarchy
// with its components and their fields, references inside the copied hierarchy pointing at the
// copies, references to anything else (assets, outside objects) kept.
#include "engine/base/Ref.h"

namespace Engine {

class GameObject;
class Transform;

// A copy named "NAME(Clone)": a root of the active scene, or a child of `parent` (keeping its
// local placement). Its active flags are the original's; the copy's components awake as it
// enters the scene, with every field already set. Throws ArgumentException for a null original.
Ref<GameObject> Instantiate(const Ref<GameObject>& original, Transform* parent = nullptr);

} // namespace Engine
