#pragma once
// Where a ray first enters a convex shape. Rays are unit length. A 3D shape whose volume holds
// the ray's origin is not hit by it (the ray leaves it, it does not enter it); an origin on the
// surface counts as inside when the ray heads out and as a hit at distance 0 when it heads in.
// The 2D shapes report an origin inside them as a hit at distance 0, facing the ray.
#include <optional>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace Engine::RayShapes {

struct Hit {
    float distance = 0.0f;
    Vector3 normal;
};

struct Hit2D {
    float distance = 0.0f;
    Vector2 normal;
};

// A box turned by `rotation`, with half its size along its own axes.
std::optional<Hit> Box(const Vector3& origin, const Vector3& direction, const Vector3& center,
                       const Quaternion& rotation, const Vector3& halfSize);
std::optional<Hit> Sphere(const Vector3& origin, const Vector3& direction, const Vector3& center, float radius);
// The points within `radius` of the segment a..b.
std::optional<Hit> Capsule(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                           float radius);

// A rectangle turned by `angleDegrees` (counter-clockwise), with half its size along its axes.
std::optional<Hit2D> Box2D(const Vector2& origin, const Vector2& direction, const Vector2& center,
                           float angleDegrees, const Vector2& halfSize);
std::optional<Hit2D> Circle(const Vector2& origin, const Vector2& direction, const Vector2& center, float radius);
// Whether the point lies in the shape, its outline included.
bool InBox2D(const Vector2& point, const Vector2& center, float angleDegrees, const Vector2& halfSize);
bool InCircle(const Vector2& point, const Vector2& center, float radius);

} // namespace Engine::RayShapes
