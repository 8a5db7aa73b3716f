/*
 * Keeps the registry of 3D colliders in step with their state and wraps the shapes' ray tests.
 * Attachment, activation, removal and set_enabled each change a flag and then call
 * UpdateRegistration, which decides whether the collider is listed. Hits store an instance id,
 * looked up again when the collider is asked for.
 */
#include "engine/physics/Collider.h"

#include "engine/object/GameObject.h"
#include "engine/physics/ColliderRegistry.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Collider, "Collider")

namespace {
ColliderRegistry<Collider>& Registry() {
    static ColliderRegistry<Collider> registry;
    return registry;
}
} // namespace

Collider::Collider() = default;

Collider::~Collider() {
    // Clearing the flag forces the update to unlist this collider, so the active list keeps no
    // pointer to freed memory.
    m_enabled = false;
    UpdateRegistration();
    if (m_known) Registry().Gone(GetInstanceID());
}

const std::vector<Collider*>& Collider::All() { return Registry().active(); }

Collider* Collider::FindByInstanceId(std::int64_t id) {
    Collider* c = Registry().Find(id);
    return c && !c->IsDestroyed() ? c : nullptr;
}

void Collider::set_enabled(bool value) {
    m_enabled = value;
    UpdateRegistration();
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!m_registered || !(maxDistance >= 0.0f)) return false;
    // With a unit direction, distances along the ray are in world units whatever length the caller
    // passed.
    const Vector3 direction = ray.direction.normalized();
    if (direction == Vector3::zero()) return false;
    Ray unit;
    unit.origin = ray.origin;
    unit.direction = direction;
    // A local result leaves the caller's hit untouched on a miss.
    RaycastHit found;
    if (!IntersectRay(unit, maxDistance, found)) return false;
    found.set_collider(this);
    hit = found;
    return true;
}

bool Collider::Report(const std::optional<RayShapes::Hit>& entry, const Ray& ray, float maxDistance, RaycastHit& hit) {
    // An entry exactly at maxDistance still counts.
    if (!entry || entry->distance > maxDistance) return false;
    hit.distance = entry->distance;
    hit.point = ray.GetPoint(entry->distance);
    hit.normal = entry->normal;
    return true;
}

void Collider::OnAttached() {
    // Colliders are attached on the main thread, where every query runs.
    Registry().Live(GetInstanceID(), this);
    m_known = true;
    m_active = gameObject() && gameObject()->activeInHierarchy();
    UpdateRegistration();
}

void Collider::OnActivation(bool activeNow) {
    m_active = activeNow;
    UpdateRegistration();
}

void Collider::OnRemoved() {
    m_active = false;
    UpdateRegistration();
}

// Acts only when the wanted state differs from the current one, so Add and Remove strictly
// alternate and m_slot is used for removal only while listed.
void Collider::UpdateRegistration() {
    const bool want = m_enabled && m_active && !IsDestroyed();
    if (want == m_registered) return;
    if (want)
        m_slot = Registry().Add(this);
    else
        Registry().Remove(m_slot, this);
    m_registered = want;
}

// A hit kept after its collider is destroyed gives null instead of a stale pointer; id 0 means no
// collider.
Collider* RaycastHit::collider() const { return m_colliderId ? Collider::FindByInstanceId(m_colliderId) : nullptr; }

Transform* RaycastHit::transform() const {
    const Collider* c = collider();
    return c ? c->transform() : nullptr;
}

void RaycastHit::set_collider(const Collider* collider) { m_colliderId = collider ? collider->GetInstanceID() : 0; }

} // namespace Engine
