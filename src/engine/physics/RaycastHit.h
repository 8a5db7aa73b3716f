#pragma once
// What a ray test reports about one collider it hit: where, the surface normal there, how far
// along the ray, and which collider. A plain value: copying it is cheap, it keeps nothing
// alive, and its collider reads as null once that collider is destroyed.
#include <cstdint>

#include "engine/math/Vector3.h"

namespace Engine {

class Collider;
class Transform;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;

    // Null for an empty record or once the collider is destroyed.
    Collider* collider() const;
    // The hit collider's transform (null as the collider is).
    Transform* transform() const;
    void set_collider(const Collider* collider);

private:
    std::int64_t m_colliderId = 0;  // instance id; 0 names none
};

} // namespace Engine
