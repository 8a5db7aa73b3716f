// Layers, ray tests and colliders as scripts see them.
//
// A ray test answers the hit itself, or nil when nothing is hit, where the host fills a record
// and answers a boolean:
//   local hit = Physics.Raycast(ray, 100, LayerMask.GetMask("Ground"))
//   if hit then print(hit.collider.gameObject.name, hit.distance) end
// The buffered test fills a table the script made, as many hits as it has entries, nearest
// first, and leaves the entries past the count as they were:
//   local cache = {RaycastHit(), RaycastHit(), RaycastHit(), RaycastHit(), RaycastHit()}
//   local n = Physics.RaycastNonAlloc(ray, cache, 1000)
// A layer mask is an integer or a LayerMask. 2D tests take Vector2 or Vector3 points (z unused).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/SphereCollider.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/exports/PhysicsValues.h"

namespace Engine::Lua {

namespace {

// A mask argument: an integer or a LayerMask.
struct MaskArg {
    // A default-made MaskArg selects the default layers and not an empty mask of 0.
    int value = Physics::DefaultRaycastLayers;
};

// A script's table of hit records, filled in place.
struct HitTable {
    // The state is borrowed and the table stays on its stack, so a HitTable is good only during
    // the call that received it.
    lua_State* L = nullptr;
    // Kept as an absolute index, see To below, because values are pushed while the table is in
    // use.
    int index = 0;
};

// A point or direction of the plane, given as Vector2 or as Vector3.
struct PlaneVector {
    Vector2 value;
};

} // namespace

// A specialization has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before these three and opened again after them. They must also come before
// any use that would instantiate Stack for these types.
template <>
struct Stack<MaskArg> {
    static std::string Name() { return "integer|LayerMask"; }
    // A LayerMask scores 3, like the accepted tables and vectors below; any other value gets
    // whatever score it would have as a plain int.
    static int Match(lua_State* L, int i) { return ToValue<LayerMask>(L, i) ? 3 : Stack<int>::Match(L, i); }
    static MaskArg To(lua_State* L, int i, bool& ok) {
        // LayerMask is tried first. Only when the value is not one does the integer conversion
        // run, and that conversion alone then decides ok.
        if (const LayerMask* m = ToValue<LayerMask>(L, i)) return {m->value()};
        return {Stack<int>::To(L, i, ok)};
    }
};

// Accepts any table by its Lua type alone. The entries are not inspected, since the buffered test
// uses only the table's length and overwrites entries without reading them.
template <>
struct Stack<HitTable> {
    static std::string Name() { return "RaycastHit[]"; }
    static int Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE ? 3 : 0; }
    static HitTable To(lua_State* L, int i, bool& ok) {
        if (lua_type(L, i) != LUA_TTABLE) ok = false;
        // A relative index such as -1 would point at a different slot as soon as a record is
        // pushed, so it is made absolute here. The handle is returned even when ok was set to
        // false, so ok has to be checked before it is used.
        return {L, lua_absindex(L, i)};
    }
};

// Lets one wrapper serve both vector types, where separate overloads for origin and direction
// would need four combinations.
template <>
struct Stack<PlaneVector> {
    static std::string Name() { return "Vector2|Vector3"; }
    static int Match(lua_State* L, int i) { return ToValue<Vector2>(L, i) || ToValue<Vector3>(L, i) ? 3 : 0; }
    static PlaneVector To(lua_State* L, int i, bool& ok) {
        if (const Vector2* v = ToValue<Vector2>(L, i)) return {*v};
        // The conversion keeps x and y: (1, 2, 3) becomes (1, 2).
        if (const Vector3* v = ToValue<Vector3>(L, i)) return {static_cast<Vector2>(*v)};
        ok = false;
        return {};
    }
};

namespace {

// These two fill in the arguments that the shorter script forms leave out, for the 3D and the 2D
// wrappers alike.
constexpr float kUnlimited = Physics::kUnlimited;
constexpr int kDefault = Physics::DefaultRaycastLayers;

// ---- Physics -----------------------------------------------------------------------------------

std::optional<RaycastHit> Nearest(const Ray& ray, float maxDistance, MaskArg mask) {
    // The host fills this record through a reference. It is handed on only when the test reports a
    // hit, so a script does not receive a blank record for a miss.
    RaycastHit hit;
    if (Physics::Raycast(ray, hit, maxDistance, mask.value)) return hit;
    return std::nullopt;
}
// The shorter forms are separate functions because each exported signature is fixed. They all end
// in Nearest, so a change to how a hit is answered belongs there.
std::optional<RaycastHit> RayNearest(const Ray& ray) { return Nearest(ray, kUnlimited, {kDefault}); }
std::optional<RaycastHit> RayNearestWithin(const Ray& ray, float maxDistance) {
    return Nearest(ray, maxDistance, {kDefault});
}
// The point forms build a Ray and then follow the same path as the ray forms.
std::optional<RaycastHit> PointNearest(const Vector3& origin, const Vector3& direction) {
    return Nearest(Ray(origin, direction), kUnlimited, {kDefault});
}
std::optional<RaycastHit> PointNearestWithin(const Vector3& origin, const Vector3& direction, float maxDistance) {
    return Nearest(Ray(origin, direction), maxDistance, {kDefault});
}
std::optional<RaycastHit> PointNearestMasked(const Vector3& origin, const Vector3& direction, float maxDistance,
                                             MaskArg mask) {
    return Nearest(Ray(origin, direction), maxDistance, mask);
}

// The result is a list, so a miss is an empty list here and not nil as with Nearest.
std::vector<RaycastHit> All(const Ray& ray, float maxDistance, MaskArg mask) {
    return Physics::RaycastAll(ray, maxDistance, mask.value);
}
std::vector<RaycastHit> RayAll(const Ray& ray) { return All(ray, kUnlimited, {kDefault}); }
std::vector<RaycastHit> RayAllWithin(const Ray& ray, float maxDistance) { return All(ray, maxDistance, {kDefault}); }
std::vector<RaycastHit> PointAll(const Vector3& origin, const Vector3& direction) {
    return All(Ray(origin, direction), kUnlimited, {kDefault});
}
std::vector<RaycastHit> PointAllWithin(const Vector3& origin, const Vector3& direction, float maxDistance) {
    return All(Ray(origin, direction), maxDistance, {kDefault});
}
std::vector<RaycastHit> PointAllMasked(const Vector3& origin, const Vector3& direction, float maxDistance,
                                       MaskArg mask) {
    return All(Ray(origin, direction), maxDistance, mask);
}

// The table's length is the buffer's size: entries 1..count are replaced by new records.
int Buffered(const Ray& ray, HitTable results, float maxDistance, MaskArg mask) {
    // Static, so its storage is kept from one call to the next and repeated tests need not
    // allocate it again. Its contents carry nothing over, as the next line overwrites them.
    static std::vector<RaycastHit> buffer;
    // The host sees the vector's size as the room available, so it is set from the table's length
    // on every call. Five records in the table give room for five hits, and an empty table gives
    // room for none. The raw length ignores any __len metamethod.
    buffer.assign(static_cast<std::size_t>(lua_rawlen(results.L, results.index)), RaycastHit());
    const int count = Physics::RaycastNonAlloc(ray, buffer, maxDistance, mask.value);
    // The host counts from 0 and Lua from 1: with 2 hits in a table of 5, buffer[0] and buffer[1]
    // go to entries 1 and 2, and entries 3 to 5 are not touched.
    for (int i = 0; i < count; ++i) {
        // The push and lua_rawseti belong together: the second pops what the first pushed, so the
        // Lua stack is level again after each hit. A record the script took from the table earlier
        // is a separate object and keeps its old values.
        PushValue(results.L, buffer[static_cast<std::size_t>(i)]);
        lua_rawseti(results.L, results.index, i + 1);
    }
    return count;
}
// The short forms again only add defaults, and the distance comes before the mask as in the other
// tests.
int BufferedAll(const Ray& ray, HitTable results) { return Buffered(ray, results, kUnlimited, {kDefault}); }
int BufferedWithin(const Ray& ray, HitTable results, float maxDistance) {
    return Buffered(ray, results, maxDistance, {kDefault});
}

// ---- Physics2D ---------------------------------------------------------------------------------

std::optional<RaycastHit2D> Nearest2D(PlaneVector origin, PlaneVector direction, float distance, MaskArg mask) {
    // The 2D host call returns the record itself instead of a boolean, and the record's own truth
    // value says whether anything was hit.
    RaycastHit2D hit = Physics2D::Raycast(origin.value, direction.value, distance, mask.value);
    if (hit) return hit;
    return std::nullopt;
}
std::optional<RaycastHit2D> Nearest2DUnlimited(PlaneVector origin, PlaneVector direction) {
    return Nearest2D(origin, direction, kUnlimited, {kDefault});
}
std::optional<RaycastHit2D> Nearest2DWithin(PlaneVector origin, PlaneVector direction, float distance) {
    return Nearest2D(origin, direction, distance, {kDefault});
}

// ---- LayerMask ---------------------------------------------------------------------------------

int MaskOfTable(const std::vector<std::string>& names) { return LayerMask::GetMask(names); }

// The number is ignored: the alias is always a const string reference. Its use is to turn a list
// of indices into a parameter list of the same length.
template <std::size_t>
using LayerName = const std::string&;

// With the indices 0, 1, 2 this is a function of exactly three strings, giving the fixed signature
// that a C++ variadic function could not offer the builder.
template <std::size_t... I>
int MaskOfNames(LayerName<I>... names) {
    // The views point into the caller's strings, which outlive this call, and only the integer
    // mask leaves it.
    return LayerMask::GetMask({std::string_view(names)...});
}

// GetMask("A"), GetMask("A", "B"), ... up to eight names; more go in a table.
template <class R, std::size_t... I>
void AddMaskOfNames(R& r, std::index_sequence<I...>) {
    // The sequence argument is there only so that the compiler can deduce the indices; its value
    // is not used.
    r.method("GetMask", &MaskOfNames<I...>);
}

std::string MaskText(const LayerMask& m) { return std::to_string(m.value()); }
bool MaskEqual(const LayerMask& a, const LayerMask& b) { return a.value() == b.value(); }
// Takes any two values, so comparing a LayerMask with some other object answers false. Lua calls
// __eq only for two tables or two full userdata, so comparing a mask with a plain number is false
// without coming here; scripts should compare its value instead.
bool NeverEqual(const Variant&, const Variant&) { return false; }

// ---- Hits and colliders -----------------------------------------------------------------------

std::string HitText(const RaycastHit& h) {
    // The collider may be gone by the time the record is printed, so it is tested before its name
    // is read and shown as null otherwise. std::to_string writes six decimals, so a distance of
    // 2.5 appears as 2.500000.
    const Collider* c = h.collider();
    return "RaycastHit(" + (c ? c->name() : std::string("null")) + ", " + h.point.ToString() + ", " +
           std::to_string(h.distance) + ")";
}

// Tests this one collider only, which is why it takes no mask. A miss becomes an empty optional,
// as in Nearest.
std::optional<RaycastHit> ColliderRaycast(const Collider& collider, const Ray& ray, float maxDistance) {
    RaycastHit hit;
    if (collider.Raycast(ray, hit, maxDistance)) return hit;
    return std::nullopt;
}

bool ColliderOverlapPoint(const Collider2D& collider, PlaneVector point) { return collider.OverlapPoint(point.value); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(LayerMask, "LayerMask", [](auto& r) {
    r.summary("Layer names and masks (bit n = layer n); masks are passed as integers or LayerMask values.");
    r.method("New", +[] { return LayerMask(); });
    r.method("New", +[](int value) { return LayerMask(value); });
    r.property("value", &LayerMask::value, &LayerMask::set_value);
    r.method("NameToLayer", +[](const std::string& name) { return LayerMask::NameToLayer(name); });
    r.method("LayerToName", &LayerMask::LayerToName);
    // No names means no layers, so the mask is 0. It is a separate form because the generated ones
    // below start at one name.
    r.method("GetMask", +[] { return 0; });
    r.method("GetMask", &L::MaskOfTable);
    // Each line adds one form: the sequence of length 3 registers GetMask with three strings.
    // Allowing more separate names takes another line here.
    L::AddMaskOfNames(r, std::make_index_sequence<1>{});
    L::AddMaskOfNames(r, std::make_index_sequence<2>{});
    L::AddMaskOfNames(r, std::make_index_sequence<3>{});
    L::AddMaskOfNames(r, std::make_index_sequence<4>{});
    L::AddMaskOfNames(r, std::make_index_sequence<5>{});
    L::AddMaskOfNames(r, std::make_index_sequence<6>{});
    L::AddMaskOfNames(r, std::make_index_sequence<7>{});
    L::AddMaskOfNames(r, std::make_index_sequence<8>{});
    // Two LayerMask values fit this form exactly; a mixed pair fits only the general one on the
    // next line.
    r.meta("__eq", &L::MaskEqual);
    r.meta("__eq", &L::NeverEqual);
    r.meta("__tostring", &L::MaskText);
})

CORVANE_LUA_EXPORT_AS(RaycastHit, "RaycastHit", [](auto& r) {
    r.summary("One collider a ray hit: point, normal, distance; collider and transform are nil once it is gone.");
    // Scripts need this to make the entries of a table for RaycastNonAlloc, where the number of
    // entries sets the limit on hits.
    r.method("New", +[] { return RaycastHit(); });
    r.field("point", &RaycastHit::point);
    r.field("normal", &RaycastHit::normal);
    r.field("distance", &RaycastHit::distance);
    // These two are properties, not fields, so each read asks the record again and can turn to nil
    // after the collider is destroyed.
    r.property("collider", &RaycastHit::collider);
    r.property("transform", &RaycastHit::transform);
    r.meta("__tostring", &L::HitText);
})

CORVANE_LUA_EXPORT_AS(RaycastHit2D, "RaycastHit2D", [](auto& r) {
    r.summary("The 2D collider a ray hit: point, normal, distance and the fraction of the tested length.");
    r.method("New", +[] { return RaycastHit2D(); });
    r.field("point", &RaycastHit2D::point);
    r.field("normal", &RaycastHit2D::normal);
    r.field("distance", &RaycastHit2D::distance);
    r.field("fraction", &RaycastHit2D::fraction);
    r.property("collider", &RaycastHit2D::collider);
    r.property("transform", &RaycastHit2D::transform);
})

CORVANE_LUA_EXPORT_AS(Physics, "Physics", [](auto& r) {
    r.summary("Ray tests against the 3D colliders; each answers the hit (or hits) rather than a boolean.");
    // Exported without a setter, so scripts can read these masks but not assign them.
    r.property("DefaultRaycastLayers", +[] { return Physics::DefaultRaycastLayers; });
    r.property("AllLayers", +[] { return Physics::AllLayers; });
    r.property("IgnoreRaycastLayer", +[] { return Physics::IgnoreRaycastLayer; });
    r.property("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::set_queriesHitTriggers);
    // The forms are told apart by the number and types of their arguments, and a mask is accepted
    // only after a distance. Raycast(ray, 256) therefore tests 256 units on the default layers; to
    // test layer 8 alone, the call is Raycast(ray, distance, 256).
    r.method("Raycast", &L::RayNearest);
    r.method("Raycast", &L::RayNearestWithin);
    r.method("Raycast", &L::Nearest);
    r.method("Raycast", &L::PointNearest);
    r.method("Raycast", &L::PointNearestWithin);
    r.method("Raycast", &L::PointNearestMasked);
    r.method("RaycastAll", &L::RayAll);
    r.method("RaycastAll", &L::RayAllWithin);
    r.method("RaycastAll", &L::All);
    r.method("RaycastAll", &L::PointAll);
    r.method("RaycastAll", &L::PointAllWithin);
    r.method("RaycastAll", &L::PointAllMasked);
    // Only ray forms exist here; a script with an origin and a direction has to make a Ray first.
    r.method("RaycastNonAlloc", &L::BufferedAll);
    r.method("RaycastNonAlloc", &L::BufferedWithin);
    r.method("RaycastNonAlloc", &L::Buffered);
})

CORVANE_LUA_EXPORT_AS(Physics2D, "Physics2D", [](auto& r) {
    r.summary("Ray tests against the 2D colliders in the x-y plane; Raycast answers the hit or nil.");
    r.property("DefaultRaycastLayers", +[] { return Physics2D::DefaultRaycastLayers; });
    r.property("AllLayers", +[] { return Physics2D::AllLayers; });
    r.property("queriesHitTriggers", &Physics2D::queriesHitTriggers, &Physics2D::set_queriesHitTriggers);
    r.property("queriesStartInColliders", &Physics2D::queriesStartInColliders,
               &Physics2D::set_queriesStartInColliders);
    // As in 3D, the mask follows the distance, so an integer in third place is taken as the
    // distance.
    r.method("Raycast", &L::Nearest2DUnlimited);
    r.method("Raycast", &L::Nearest2DWithin);
    r.method("Raycast", &L::Nearest2D);
})

CORVANE_LUA_EXPORT_AS(Collider, "Collider", [](auto& r) {
    r.summary("Base of the 3D shapes ray tests hit.");
    r.property("enabled", &Collider::enabled, &Collider::set_enabled);
    r.property("isTrigger", &Collider::isTrigger, &Collider::set_isTrigger);
    r.property("bounds", &Collider::bounds);
    // Registered as an extension since the host's Raycast fills a record, while scripts get the
    // hit or nil. The "Component" after the lambda names the base class, and the 3D shapes below
    // name "Collider" in the same place.
    r.extension("Raycast", &L::ColliderRaycast);
}, "Component")

CORVANE_LUA_EXPORT_AS(BoxCollider, "BoxCollider", [](auto& r) {
    r.summary("A box collider: center and size in the object's space.");
    r.property("center", &BoxCollider::center, &BoxCollider::set_center);
    r.property("size", &BoxCollider::size, &BoxCollider::set_size);
}, "Collider")

CORVANE_LUA_EXPORT_AS(SphereCollider, "SphereCollider", [](auto& r) {
    r.summary("A sphere collider: center and radius in the object's space.");
    r.property("center", &SphereCollider::center, &SphereCollider::set_center);
    r.property("radius", &SphereCollider::radius, &SphereCollider::set_radius);
}, "Collider")

CORVANE_LUA_EXPORT_AS(CapsuleCollider, "CapsuleCollider", [](auto& r) {
    r.summary("A capsule collider along the object's x (0), y (1) or z (2) axis.");
    r.property("center", &CapsuleCollider::center, &CapsuleCollider::set_center);
    r.property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius);
    r.property("height", &CapsuleCollider::height, &CapsuleCollider::set_height);
    r.property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction);
}, "Collider")

CORVANE_LUA_EXPORT_AS(Collider2D, "Collider2D", [](auto& r) {
    r.summary("Base of the 2D shapes in the x-y plane.");
    r.property("enabled", &Collider2D::enabled, &Collider2D::set_enabled);
    r.property("isTrigger", &Collider2D::isTrigger, &Collider2D::set_isTrigger);
    r.property("offset", &Collider2D::offset, &Collider2D::set_offset);
    r.property("bounds", &Collider2D::bounds);
    // Goes through the wrapper so that the point may be a Vector2 or a Vector3.
    r.extension("OverlapPoint", &L::ColliderOverlapPoint);
}, "Component")

CORVANE_LUA_EXPORT_AS(BoxCollider2D, "BoxCollider2D", [](auto& r) {
    r.summary("A rectangle collider: size around the offset.");
    // Only the size is added here; the offset it is placed around is registered on the base,
    // Collider2D.
    r.property("size", &BoxCollider2D::size, &BoxCollider2D::set_size);
}, "Collider2D")

CORVANE_LUA_EXPORT_AS(CircleCollider2D, "CircleCollider2D", [](auto& r) {
    r.summary("A circle collider: radius around the offset.");
    r.property("radius", &CircleCollider2D::radius, &CircleCollider2D::set_radius);
}, "Collider2D")
