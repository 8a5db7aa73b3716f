// Rays and axis-aligned boxes as scripts see them: value boxes like Vector3, with the fields,
// properties and tests of the host's Ray and Bounds. A box's mutators (Encapsulate, Expand,
// SetMinMax) change the value they are called on.
#include <optional>
#include <string>

#include "engine/math/Bounds.h"
#include "engine/math/Ray.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/exports/PhysicsValues.h"

namespace Engine::Lua {

namespace {

std::string RayText(const Ray& r) {
    return "Origin: " + r.origin.ToString() + ", Dir: " + r.direction.ToString();
}

std::string BoundsText(const Bounds& b) {
    return "Center: " + b.center.ToString() + ", Extents: " + b.extents.ToString();
}

bool BoundsEqual(const Bounds& a, const Bounds& b) { return a == b; }
bool NeverEqual(const Variant&, const Variant&) { return false; }

// Distance to the box along the ray, or nil when it misses (0 from inside).
std::optional<float> IntersectRay(const Bounds& b, const Ray& ray) { return b.IntersectRay(ray); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(Ray, "Ray", [](auto& r) {
    r.summary("A half-line from an origin along a unit direction (picking and ray tests).");
    r.field("origin", &Ray::origin);
    r.field("direction", &Ray::direction);
    r.method("New", +[](const Vector3& origin, const Vector3& direction) { return Ray(origin, direction); });
    r.method("GetPoint", &Ray::GetPoint);
    r.meta("__tostring", &L::RayText);
})

CORVANE_LUA_EXPORT_AS(Bounds, "Bounds", [](auto& r) {
    r.summary("An axis-aligned box by centre and extents (half its size).");
    r.field("center", &Bounds::center);
    r.field("extents", &Bounds::extents);
    r.method("New", +[] { return Bounds(); });
    r.method("New", +[](const Vector3& center, const Vector3& size) { return Bounds(center, size); });
    r.property("size", &Bounds::size);
    r.property("min", &Bounds::min);
    r.property("max", &Bounds::max);
    r.method("SetMinMax", &Bounds::SetMinMax);
    r.method("Encapsulate", static_cast<void (Bounds::*)(const Vector3&)>(&Bounds::Encapsulate));
    r.method("Encapsulate", static_cast<void (Bounds::*)(const Bounds&)>(&Bounds::Encapsulate));
    r.method("Expand", &Bounds::Expand);
    r.method("Contains", &Bounds::Contains);
    r.method("Intersects", &Bounds::Intersects);
    r.extension("IntersectRay", &L::IntersectRay);
    r.method("ClosestPoint", &Bounds::ClosestPoint);
    r.method("SqrDistance", &Bounds::SqrDistance);
    r.meta("__eq", &L::BoundsEqual);
    r.meta("__eq", &L::NeverEqual);
    r.meta("__tostring", &L::BoundsText);
})
