/*
 * Resolves the objects and contacts that a collision record names, answering null for a referenced
 * object once IsNull reports it gone.
 */
#include "engine/physics/Collision.h"

#include "engine/base/Exceptions.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Collision, "Collision")

GameObject* Collision::gameObject() const { return IsNull(m_gameObject) ? nullptr : m_gameObject.get(); }

void Collision::set_gameObject(GameObject* other) {
    m_gameObject = other ? other->SelfRef<GameObject>() : nullptr;
}

Transform* Collision::transform() const {
    // A transform that was given decides the answer alone: once it is destroyed the result is
    // null, with no fall back to the other object's own transform.
    if (m_transform) return IsNull(m_transform) ? nullptr : m_transform.get();
    GameObject* go = gameObject();
    return go ? go->transform() : nullptr;
}

void Collision::set_transform(Transform* other) {
    m_transform = other ? other->SelfRef<Transform>() : nullptr;
}

const ContactPoint& Collision::GetContact(int index) const {
    if (index < 0 || index >= contactCount()) throw IndexOutOfRangeException();
    return m_contacts[static_cast<std::size_t>(index)];
}

} // namespace Engine
