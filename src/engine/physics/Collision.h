#pragma once
// What a physics step reports about a contact with another collider; the collision hooks of
// the behaviours on the touched object receive it, and scripts hold it by reference.
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/object/Object.h"
#include "engine/physics/ContactPoint.h"

namespace Engine {

class GameObject;
class Transform;

class Collision final : public Object {
    CORVANE_OBJECT(Collision, Object)
public:
    Collision() = default;

    // The other scene object; null once it is destroyed.
    GameObject* gameObject() const;
    void set_gameObject(GameObject* other);
    // The other collider's transform: the one given, else the other object's own.
    Transform* transform() const;
    void set_transform(Transform* other);

    // Velocity of the other collider relative to this one.
    Vector3 relativeVelocity() const { return m_relativeVelocity; }
    void set_relativeVelocity(Vector3 value) { m_relativeVelocity = value; }
    // Total impulse applied to resolve the contact.
    Vector3 impulse() const { return m_impulse; }
    void set_impulse(Vector3 value) { m_impulse = value; }

    const std::vector<ContactPoint>& contacts() const { return m_contacts; }
    void set_contacts(std::vector<ContactPoint> contacts) { m_contacts = std::move(contacts); }
    void AddContact(ContactPoint contact) { m_contacts.push_back(contact); }
    int contactCount() const { return static_cast<int>(m_contacts.size()); }
    // Throws IndexOutOfRangeException outside 0 ... contactCount - 1.
    const ContactPoint& GetContact(int index) const;
    Vector3 GetContactPoint(int index) const { return GetContact(index).point; }
    Vector3 GetContactNormal(int index) const { return GetContact(index).normal; }

    // Scripts read a collision; only the physics side fills one.
    template <class R>
    static void Describe(R& r) {
        r.property("gameObject", &Collision::gameObject);
        r.property("transform", &Collision::transform);
        r.property("relativeVelocity", &Collision::relativeVelocity);
        r.property("impulse", &Collision::impulse);
        r.property("contactCount", &Collision::contactCount);
        r.method("GetContactPoint", &Collision::GetContactPoint);
        r.method("GetContactNormal", &Collision::GetContactNormal);
    }

private:
    // Held strongly so a record outlives a destroyed object safely; IsNull hides it then.
    Ref<GameObject> m_gameObject;
    Ref<Transform> m_transform;
    Vector3 m_relativeVelocity;
    Vector3 m_impulse;
    std::vector<ContactPoint> m_contacts;
};

} // namespace Engine
