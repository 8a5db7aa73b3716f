#pragma once
// What a 2D ray test reports: the collider hit, the point and normal in the plane, the distance
// and the fraction of the tested length it lies at. An empty record (nothing hit) tests false.
#include <cstdint>

#include "engine/math/Vector2.h"

namespace Engine {

class Collider2D;
class Transform;

struct RaycastHit2D {
    Vector2 point;
    Vector2 normal;
    float distance = 0.0f;
    // distance / the ray's length; 0 for a ray of unlimited length.
    float fraction = 0.0f;

    Collider2D* collider() const;
    Transform* transform() const;
    void set_collider(const Collider2D* collider);

    explicit operator bool() const { return collider() != nullptr; }

private:
    std::int64_t m_colliderId = 0;
};

} // namespace Engine
