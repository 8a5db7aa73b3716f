/*
 * Finds the nearest 2D collider along a ray in a single pass, keeping the best hit so far instead
 * of a list. Colliders are filtered by layer, trigger flag and, if asked, by whether they contain
 * the origin before their shape is tested.
 */
#include "engine/physics/Physics2D.h"

#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/physics/Collider2D.h"

namespace Engine {

namespace {
bool g_hitTriggers = true;
bool g_startInColliders = true;
} // namespace

bool Physics2D::queriesHitTriggers() { return g_hitTriggers; }
void Physics2D::set_queriesHitTriggers(bool value) { g_hitTriggers = value; }
bool Physics2D::queriesStartInColliders() { return g_startInColliders; }
void Physics2D::set_queriesStartInColliders(bool value) { g_startInColliders = value; }

RaycastHit2D Physics2D::Raycast(const Vector2& origin, const Vector2& direction, float distance, int layerMask) {
    RaycastHit2D best;
    const Vector2 unit = direction.normalized();
    if (!(distance >= 0.0f) || unit == Vector2::zero()) return best;
    const unsigned mask = static_cast<unsigned>(layerMask);
    bool found = false;
    for (const Collider2D* c : Collider2D::All()) {
        if (!c || c->IsDestroyed()) continue;
        const GameObject* go = c->gameObject();
        if (!go || !(mask & (1u << go->layer()))) continue;
        if (c->isTrigger() && !g_hitTriggers) continue;
        // The whole collider is skipped, so a ray starting inside or on the outline does not hit
        // its far side either.
        if (!g_startInColliders && c->OverlapPoint(origin)) continue;
        RaycastHit2D hit;
        if (!c->IntersectRay(origin, unit, distance, hit)) continue;
        // On equal distances the earlier collider stays.
        if (found && hit.distance >= best.distance) continue;
        hit.set_collider(c);
        best = hit;
        found = true;
    }
    // A distance of 0 would divide 0 by 0. A hit at 2.5 within a distance of 10 gives 0.25.
    if (found) best.fraction = std::isinf(distance) || distance == 0.0f ? 0.0f : best.distance / distance;
    return best;
}

} // namespace Engine
