#include "engine/physics/RayShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/MathUtil.h"

namespace Engine::RayShapes {

namespace {

constexpr float kParallel = 1e-12f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Slabs along each axis of the shape's own frame: the entry is the latest of the entries, the
// exit the earliest of the exits. `axis` answers the axis and the side the ray came in through.
template <int N, class V>
bool Slabs(const V& o, const V& d, const V& half, float& enter, float& exit, int& axis, float& side) {
    enter = -kInfinity;
    exit = kInfinity;
    axis = -1;
    side = 0.0f;
    for (int i = 0; i < N; ++i) {
        const float h = std::fabs(half[i]);
        if (std::fabs(d[i]) < kParallel) {
            if (o[i] < -h || o[i] > h) return false;
            continue;
        }
        float t0 = (-h - o[i]) / d[i];
        float t1 = (h - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
            side = d[i] > 0.0f ? -1.0f : 1.0f;  // the face the ray meets looks back at it
        }
        exit = std::min(exit, t1);
        if (enter > exit) return false;
    }
    return true;
}

// The smaller root of |oc + t d|^2 = r^2 when it is not behind the origin.
std::optional<float> SphereEntry(const Vector3& oc, const Vector3& d, float r) {
    const float b = Vector3::Dot(oc, d);
    const float c = oc.sqrMagnitude() - r * r;
    const float disc = b * b - c;
    if (disc < 0.0f) return std::nullopt;
    const float t = -b - std::sqrt(disc);
    if (t < 0.0f) return std::nullopt;  // inside, behind, or leaving from the surface
    return t;
}

} // namespace

std::optional<Hit> Box(const Vector3& origin, const Vector3& direction, const Vector3& center,
                       const Quaternion& rotation, const Vector3& halfSize) {
    const Quaternion inverse = Quaternion::Inverse(rotation);
    const Vector3 o = inverse * (origin - center);
    const Vector3 d = inverse * direction;
    float enter = 0, exit = 0, side = 0;
    int axis = -1;
    if (!Slabs<3>(o, d, halfSize, enter, exit, axis, side)) return std::nullopt;
    if (axis < 0 || enter < 0.0f) return std::nullopt;  // the origin is inside (or the ray leaves)
    Vector3 local;
    local[axis] = side;
    return Hit{enter, rotation * local};
}

std::optional<Hit> Sphere(const Vector3& origin, const Vector3& direction, const Vector3& center, float radius) {
    const float r = std::fabs(radius);
    const auto t = SphereEntry(origin - center, direction, r);
    if (!t) return std::nullopt;
    const Vector3 n = origin + direction * *t - center;
    return Hit{*t, r > 0.0f ? n / r : -direction};
}

std::optional<Hit> Capsule(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                           float radius) {
    const float r = std::fabs(radius);
    const Vector3 ab = b - a;
    const float length = ab.magnitude();
    if (length < 1e-6f) return Sphere(origin, direction, (a + b) * 0.5f, r);
    const Vector3 axis = ab / length;

    // Inside the capsule: no entry. On its surface the parts below sort it out.
    const float along = std::clamp(Vector3::Dot(origin - a, axis), 0.0f, length);
    if ((origin - (a + axis * along)).sqrMagnitude() < r * r) return std::nullopt;

    // The capsule is convex and the origin outside it, so the first entry into any of its parts
    // (the side of the cylinder between the ends, the two end spheres) is the entry into it.
    std::optional<Hit> best;
    auto consider = [&](float t, const Vector3& normal) {
        if (!best || t < best->distance) best = Hit{t, normal};
    };
    const Vector3 oc = origin - a;
    const Vector3 dPerp = direction - axis * Vector3::Dot(direction, axis);
    const Vector3 oPerp = oc - axis * Vector3::Dot(oc, axis);
    const float qa = dPerp.sqrMagnitude();
    if (qa > kParallel) {
        const float qb = Vector3::Dot(oPerp, dPerp);
        const float qc = oPerp.sqrMagnitude() - r * r;
        const float disc = qb * qb - qa * qc;
        if (disc >= 0.0f) {
            const float t = (-qb - std::sqrt(disc)) / qa;
            const float y = Vector3::Dot(oc + direction * t, axis);
            if (t >= 0.0f && y >= 0.0f && y <= length) {
                const Vector3 n = oPerp + dPerp * t;
                consider(t, r > 0.0f ? n / r : -direction);
            }
        }
    }
    for (const Vector3& end : {a, b})
        if (auto t = SphereEntry(origin - end, direction, r)) {
            const Vector3 n = origin + direction * *t - end;
            consider(*t, r > 0.0f ? n / r : -direction);
        }
    return best;
}

std::optional<Hit2D> Box2D(const Vector2& origin, const Vector2& direction, const Vector2& center,
                           float angleDegrees, const Vector2& halfSize) {
    const float radians = angleDegrees * Mathf::Deg2Rad;
    const float c = std::cos(radians), s = std::sin(radians);
    // Into the box's frame: turned back by its angle.
    auto toLocal = [&](const Vector2& v) { return Vector2(c * v.x + s * v.y, -s * v.x + c * v.y); };
    const Vector2 o = toLocal(origin - center);
    const Vector2 d = toLocal(direction);
    if (InBox2D(origin, center, angleDegrees, halfSize)) return Hit2D{0.0f, -direction};
    float enter = 0, exit = 0, side = 0;
    int axis = -1;
    if (!Slabs<2>(o, d, halfSize, enter, exit, axis, side)) return std::nullopt;
    if (axis < 0 || enter < 0.0f) return std::nullopt;
    Vector2 local;
    local[axis] = side;
    return Hit2D{enter, Vector2(c * local.x - s * local.y, s * local.x + c * local.y)};
}

std::optional<Hit2D> Circle(const Vector2& origin, const Vector2& direction, const Vector2& center, float radius) {
    const float r = std::fabs(radius);
    const Vector2 oc = origin - center;
    if (InCircle(origin, center, r)) return Hit2D{0.0f, -direction};
    const float c = Vector2::Dot(oc, oc) - r * r;
    const float b = Vector2::Dot(oc, direction);
    const float disc = b * b - c;
    if (disc < 0.0f) return std::nullopt;
    const float t = -b - std::sqrt(disc);
    if (t < 0.0f) return std::nullopt;
    const Vector2 n = oc + direction * t;
    return Hit2D{t, r > 0.0f ? n / r : -direction};
}

bool InBox2D(const Vector2& point, const Vector2& center, float angleDegrees, const Vector2& halfSize) {
    const float radians = angleDegrees * Mathf::Deg2Rad;
    const float c = std::cos(radians), s = std::sin(radians);
    const Vector2 v = point - center;
    const Vector2 local(c * v.x + s * v.y, -s * v.x + c * v.y);
    return std::fabs(local.x) <= std::fabs(halfSize.x) && std::fabs(local.y) <= std::fabs(halfSize.y);
}

bool InCircle(const Vector2& point, const Vector2& center, float radius) {
    const Vector2 v = point - center;
    return Vector2::Dot(v, v) <= radius * radius;
}

} // namespace Engine::RayShapes
