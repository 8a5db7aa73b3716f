/*
 * Does for 2D shapes what Collider does for 3D ones, with a registry of its own, and adds helpers
 * that flatten the object's 3D transform onto the x-y plane. State changes set a flag and go
 * through UpdateRegistration, while shapes call the Placed helpers at test time and so follow the
 * object without being notified.
 */
#include "engine/physics/Collider2D.h"

#include <cmath>

#include "engine/object/GameObject.h"
#include "engine/physics/ColliderRegistry.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Collider2D, "Collider2D")

namespace {
ColliderRegistry<Collider2D>& Registry() {
    static ColliderRegistry<Collider2D> registry;
    return registry;
}
} // namespace

Collider2D::Collider2D() = default;

// Unlists the collider first, then drops its id entry, which exists only if it was ever attached.
Collider2D::~Collider2D() {
    m_enabled = false;
    UpdateRegistration();
    if (m_known) Registry().Gone(GetInstanceID());
}

const std::vector<Collider2D*>& Collider2D::All() { return Registry().active(); }

Collider2D* Collider2D::FindByInstanceId(std::int64_t id) {
    Collider2D* c = Registry().Find(id);
    // A destroyed collider can still be in memory, so it is filtered out here.
    return c && !c->IsDestroyed() ? c : nullptr;
}

void Collider2D::set_enabled(bool value) {
    m_enabled = value;
    UpdateRegistration();
}

bool Collider2D::Report(const std::optional<RayShapes::Hit2D>& entry, const Vector2& origin,
                        const Vector2& direction, float maxDistance, RaycastHit2D& hit) {
    if (!entry || entry->distance > maxDistance) return false;
    hit.distance = entry->distance;
    // The distance is a multiple of the direction vector, so it equals world units only when that
    // vector has length one.
    hit.point = origin + direction * entry->distance;
    hit.normal = entry->normal;
    return true;
}

Vector2 Collider2D::PlacedCenter() const {
    const Transform* t = transform();
    // The offset is scaled and turned with the object before z is dropped, so a negative scale
    // moves it to the other side.
    return t ? static_cast<Vector2>(t->TransformPoint(Vector3(m_offset))) : m_offset;
}

float Collider2D::PlacedAngle() const {
    const Transform* t = transform();
    // In degrees; BoxCollider2D converts it to radians for its bounds.
    return t ? t->rotation().eulerAngles().z : 0.0f;
}

Vector2 Collider2D::PlacedScale() const {
    const Transform* t = transform();
    if (!t) return Vector2::one();
    const Vector3 s = t->lossyScale();
    // Signs are dropped because the shapes use the scale only for sizes.
    return {std::fabs(s.x), std::fabs(s.y)};
}

float Collider2D::PlacedDepth() const {
    const Transform* t = transform();
    return t ? t->position().z : 0.0f;
}

void Collider2D::OnAttached() {
    Registry().Live(GetInstanceID(), this);
    m_known = true;
    // An object may be inactive when the collider is attached; listing then waits for
    // OnActivation.
    m_active = gameObject() && gameObject()->activeInHierarchy();
    UpdateRegistration();
}

void Collider2D::OnActivation(bool activeNow) {
    m_active = activeNow;
    UpdateRegistration();
}

void Collider2D::OnRemoved() {
    m_active = false;
    UpdateRegistration();
}

// Must run after each change to m_enabled or m_active, as listing is not re-evaluated anywhere
// else.
void Collider2D::UpdateRegistration() {
    const bool want = m_enabled && m_active && !IsDestroyed();
    if (want == m_registered) return;
    if (want)
        m_slot = Registry().Add(this);
    else
        Registry().Remove(m_slot, this);
    m_registered = want;
}

Collider2D* RaycastHit2D::collider() const {
    return m_colliderId ? Collider2D::FindByInstanceId(m_colliderId) : nullptr;
}

Transform* RaycastHit2D::transform() const {
    const Collider2D* c = collider();
    return c ? c->transform() : nullptr;
}

void RaycastHit2D::set_collider(const Collider2D* collider) {
    m_colliderId = collider ? collider->GetInstanceID() : 0;
}

} // namespace Engine
