// An axis-aligned box by centre and extents (half the size): renderer bounds, culling, rays.
#pragma once

#include <optional>

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace Engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // size is the full size; extents are half of it.
    constexpr Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& mn, const Vector3& mx);

    // Grows to contain the point or the other box.
    void Encapsulate(const Vector3& point);
    void Encapsulate(const Bounds& other);
    void Expand(float amount);

    bool Contains(const Vector3& point) const;
    bool Intersects(const Bounds& other) const;
    // Distance along the ray to the first point inside the box (0 when the origin is inside),
    // nothing when the ray misses.
    std::optional<float> IntersectRay(const Ray& ray) const;
    Vector3 ClosestPoint(const Vector3& point) const;
    float SqrDistance(const Vector3& point) const;

    friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
        return a.center == b.center && a.extents == b.extents;
    }
};

}  // namespace Engine
