#pragma once
// One point where two colliders touch: where, and the surface normal there.
#include "engine/math/Vector3.h"

namespace Engine {

struct ContactPoint {
    Vector3 point;
    Vector3 normal;
};

} // namespace Engine
