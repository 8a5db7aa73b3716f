/*
 * Builds, grows and queries an axis-aligned box. Storage is centre and extents, but most of the
 * work is done on the min and max corners, and growing to fit a point goes back through SetMinMax.
 */
#include "engine/math/Bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

// Corners 2 and 6 on an axis give extent 2 and centre 4. mn must not exceed mx, or the extents
// turn negative and Contains finds nothing.
void Bounds::SetMinMax(const Vector3& mn, const Vector3& mx) {
    extents = (mx - mn) * 0.5f;
    center = mn + extents;
}

void Bounds::Encapsulate(const Vector3& p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }

// Two opposite corners are enough, since both boxes are axis-aligned.
void Bounds::Encapsulate(const Bounds& o) {
    Encapsulate(o.center - o.extents);
    Encapsulate(o.center + o.extents);
}

// The amount is added to the full size: 2 moves each face out by 1.
void Bounds::Expand(float amount) { extents = extents + Vector3(amount, amount, amount) * 0.5f; }

bool Bounds::Contains(const Vector3& p) const {
    const Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// Boxes that merely touch count as intersecting.
bool Bounds::Intersects(const Bounds& o) const {
    const Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

std::optional<float> Bounds::IntersectRay(const Ray& ray) const {
    // Slabs: the entry is the latest entry over the three axes, the exit the earliest exit.
    float tMin = 0.0f;
    float tMax = std::numeric_limits<float>::infinity();
    const Vector3 mn = min(), mx = max();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis], d = ray.direction[axis];
        // Parallel to this slab: dividing could give 0/0, so only the origin's position decides.
        if (std::fabs(d) < 1e-12f) {
            if (o < mn[axis] || o > mx[axis]) return std::nullopt;
            continue;
        }
        // For a slab from 1 to 3, origin 0 and direction 1 give 1 and 3; origin 4 and direction -1
        // give 3 and 1, hence the swap.
        float t0 = (mn[axis] - o) / d, t1 = (mx[axis] - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        // Because tMin starts at 0, a box wholly behind the origin has a negative exit and misses
        // here.
        if (tMin > tMax) return std::nullopt;
    }
    return tMin;
}

Vector3 Bounds::ClosestPoint(const Vector3& p) const { return Vector3::Min(Vector3::Max(p, min()), max()); }

float Bounds::SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

}  // namespace Engine
