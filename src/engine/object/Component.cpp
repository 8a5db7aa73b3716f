/*
 * Gives a component its object's name, delivers messages through the reflected members, and
 * detaches the component on destruction. While it is attached, name reads and writes go to the
 * GameObject; Object's own name serves only without one.
 */
#include "engine/object/Component.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

CORVANE_DEFINE_TYPE(Component, "Component")

Transform* Component::transform() const { return m_gameObject ? m_gameObject->transform() : nullptr; }

const std::string& Component::name() const {
    if (m_gameObject) return m_gameObject->name();
    return Object::name();
}

void Component::set_name(std::string name) {
    if (m_gameObject)
        m_gameObject->set_name(std::move(name));
    else
        Object::set_name(std::move(name));
}

std::string Component::ToString() const { return name() + " (" + GetTypeInfo().name() + ")"; }

bool Component::ReceiveMessage(std::string_view method, const Variant& arg) {
    const MemberInfo* m = GetTypeInfo().FindMember(method);
    if (!m || !m->invoke) return false;
    if (m->parameters.empty()) {
        m->invoke(this, {});
    } else if (m->parameters.size() == 1) {
        m->invoke(this, std::span<const Variant>(&arg, 1));
    } else {
        return false;
    }
    return true;
}

void Component::OnDestroyObject() {
    if (m_gameObject) {
        // OnRemoved runs with m_gameObject still set, so its hooks can reach the object and its
        // other components; the pointer is cleared last.
        OnRemoved();
        m_gameObject->RemoveComponent(this);
        m_gameObject = nullptr;
    }
}

} // namespace Engine
