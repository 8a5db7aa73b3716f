#pragma once
// A component: a piece of behaviour or data attached to one scene object.
#include <string_view>
#include <vector>

#include "engine/base/Variant.h"
#include "engine/object/Object.h"

namespace Engine {

class GameObject;
class Transform;

class Component : public Object {
    CORVANE_OBJECT(Component, Object)
public:
    Component() = default;

    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;

    // A component carries its object's name.
    const std::string& name() const override;
    void set_name(std::string name) override;
    std::string ToString() const override;

    template <class T>
    Ref<T> GetComponent() const;
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    Ref<T> GetComponentInParent(bool includeInactive = false) const;

    // A message sent by name: the default receiver calls a described method of that name
    // with no argument or with the one argument. Returns true when something received it.
    virtual bool ReceiveMessage(std::string_view method, const Variant& arg);

protected:
    void OnDestroyObject() override;

    // Lifecycle entry points the object drives; Behaviour turns them into script-like hooks.
    virtual void OnAttached() {}
    virtual void OnActivation(bool /*activeNow*/) {}
    virtual void OnRemoved() {}

private:
    friend class GameObject;
    GameObject* m_gameObject = nullptr;
};

} // namespace Engine
