/*
 * Answers ray queries by testing the listed colliders one after another, and hands collision
 * records to the behaviours on an object. The ray overloads all end in CollectHits, which filters
 * by layer and trigger flag and appends hits unordered; its callers then pick or sort by distance.
 * Single-hit and buffered queries gather into the one list behind Scratch(), while RaycastAll
 * fills a list of its own to return. RaiseCollision uses none of the ray state.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"

namespace Engine {

namespace {

bool g_queriesHitTriggers = true;

// The ray with a unit direction, or nothing for a zero direction.
bool UnitRay(const Ray& ray, Ray& unit) {
    unit.origin = ray.origin;
    unit.direction = ray.direction.normalized();
    return unit.direction != Vector3::zero();
}

bool NearerFirst(const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; }

// The hits of one query, kept between calls so that buffered tests do not allocate.
std::vector<RaycastHit>& Scratch() {
    static std::vector<RaycastHit> hits;
    // Clearing keeps the capacity. The list is shared, so a caller must be done with its hits
    // before Scratch() is called again.
    hits.clear();
    return hits;
}

} // namespace

bool Physics::queriesHitTriggers() { return g_queriesHitTriggers; }
void Physics::set_queriesHitTriggers(bool value) { g_queriesHitTriggers = value; }

void Physics::CollectHits(const Ray& ray, float maxDistance, int layerMask, std::vector<RaycastHit>& out) {
    Ray unit;
    // Written as a negated >= so that a NaN distance, which fails every comparison, is turned away
    // along with negative ones.
    if (!(maxDistance >= 0.0f) || !UnitRay(ray, unit)) return;
    const unsigned mask = static_cast<unsigned>(layerMask);
    for (const Collider* c : Collider::All()) {
        if (!c || c->IsDestroyed()) continue;
        const GameObject* go = c->gameObject();
        // An object on layer 2 tests bit 4, which DefaultRaycastLayers (~4) leaves clear, so
        // default queries pass over it.
        if (!go || !(mask & (1u << go->layer()))) continue;
        if (c->isTrigger() && !g_queriesHitTriggers) continue;
        RaycastHit hit;
        if (!c->IntersectRay(unit, maxDistance, hit)) continue;
        hit.set_collider(c);
        out.push_back(hit);
    }
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    auto& hits = Scratch();
    CollectHits(ray, maxDistance, layerMask, hits);
    if (hits.empty()) return false;
    // Of several hits at the same distance, min_element returns the first, so the collider listed
    // earlier wins.
    hit = *std::min_element(hits.begin(), hits.end(), NearerFirst);
    return true;
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    RaycastHit ignored;
    return Raycast(ray, ignored, maxDistance, layerMask);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask) {
    return Raycast(Ray(origin, direction), hit, maxDistance, layerMask);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask) {
    return Raycast(Ray(origin, direction), maxDistance, layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    CollectHits(ray, maxDistance, layerMask, hits);
    std::stable_sort(hits.begin(), hits.end(), NearerFirst);
    return hits;
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask) {
    return RaycastAll(Ray(origin, direction), maxDistance, layerMask);
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask) {
    auto& hits = Scratch();
    CollectHits(ray, maxDistance, layerMask, hits);
    // With five hits and room for three, only the nearest three are sorted to the front and
    // copied, and 3 is returned. An empty span gives 0.
    const std::size_t n = std::min(hits.size(), results.size());
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(n), hits.end(), NearerFirst);
    std::copy_n(hits.begin(), n, results.begin());
    return static_cast<int>(n);
}

void Physics::RaiseCollision(GameObject& target, CollisionPhase phase, Ref<Collision> collision) {
    // Tested before the target's state, so a null collision throws even when the target is
    // inactive.
    if (!collision) throw ArgumentNullException("collision");
    if (target.IsDestroyed() || !target.activeInHierarchy()) return;
    // A snapshot: a behaviour added by a receiver waits for the next report.
    const std::vector<Ref<Behaviour>> receivers = target.GetComponents<Behaviour>();
    // The list holds references rather than bare pointers, so a behaviour destroyed by an earlier
    // hook can still be asked for its state.
    for (const auto& behaviour : receivers) {
        // Checked per receiver: an earlier one may have destroyed, disabled or deactivated it.
        if (!behaviour->isActiveAndEnabled() || behaviour->gameObject() != &target) continue;
        Guarded([&] {
            switch (phase) {
                case CollisionPhase::Enter: behaviour->OnCollisionEnter(*collision); break;
                case CollisionPhase::Exit: behaviour->OnCollisionExit(*collision); break;
                case CollisionPhase::Stay: behaviour->OnCollisionStay(*collision); break;
            }
        });
    }
}

} // namespace Engine
