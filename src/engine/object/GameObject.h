/*
 * Defines a scene object as a list of owned components around one Transform, with lookups over
 * that list and over the hierarchy. The Transform supplies the tree: searches down go through its
 * children, searches up through its parents. Type-based queries pass over destroyed components,
 * and the tree versions also pass over inactive objects unless asked otherwise. Active state is
 * cached in each object, so a query reads a flag and does not climb to the root.
 */
#pragma once
// A scene object: a name, a place in a hierarchy (its Transform), an active flag and components.
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/base/Variant.h"
#include "engine/object/Component.h"
#include "engine/object/Object.h"

namespace Engine {

class Scene;
class Transform;
class TypeInfo;

class GameObject final : public Object {
    CORVANE_OBJECT(GameObject, Object)
public:
    // The constructor alone adds no Transform, and the tree searches below use m_transform
    // unchecked; Create and CreateDetached attach one.
    GameObject();  // use Create
    ~GameObject() override;

    // A new active root object in the active scene.
    static Ref<GameObject> Create(std::string name = "New Game Object");
    // A root object in no scene (a template): inactive, its components not awoken.
    static Ref<GameObject> CreateDetached(std::string name = "New Game Object");
    // An active object by name, or by slash path from a root ("Canvas/Panel/Button").
    static Ref<GameObject> Find(std::string_view nameOrPath);

    Transform* transform() const { return m_transform; }
    Scene* scene() const { return m_scene; }

    // The object's own switch. It can be true while activeInHierarchy is false, for instance under
    // an inactive parent or in a detached template.
    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool value);

    // The layer (0..31) that cameras' culling masks and ray queries filter on; other values
    // throw ArgumentException.
    int layer() const { return m_layer; }
    void set_layer(int value);
    const std::string& tag() const { return m_tag; }
    void set_tag(std::string value) { m_tag = std::move(value); }
    bool CompareTag(const std::string& value) const { return m_tag == value; }

    Ref<Component> AddComponent(const TypeInfo& type);
    template <class T>
    Ref<T> AddComponent() {
        // Attach returns the same pointer it was given, so the static cast is exact. If the object
        // is active, a Behaviour has been through Awake before the caller receives it, so values
        // set afterwards come too late for that hook.
        return std::static_pointer_cast<T>(Attach(std::make_shared<T>()));
    }

    Ref<Component> GetComponent(const TypeInfo& type) const;
    template <class T>
    Ref<T> GetComponent() const {
        // The cast also matches classes derived from T, and the first match in order of attachment
        // wins. The TypeInfo overload asks the reflected type through IsA instead.
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return std::static_pointer_cast<T>(c);
        return nullptr;
    }
    template <class T>
    std::vector<Ref<T>> GetComponents() const {
        std::vector<Ref<T>> out;
        CollectOwn(out);
        return out;
    }
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    Ref<T> GetComponentInParent(bool includeInactive = false) const;

    const std::vector<Ref<Component>>& components() const { return m_components; }
    // True from the start of OnDestroyObject, so it already holds while the hooks run; the object
    // is marked destroyed only after they finish.
    bool destroying() const { return m_destroying; }

    // Delivered to this object's components; no error when nothing receives it.
    void SendMessage(std::string_view method, const Variant& arg = {});
    // Delivered to this object and all of its descendants.
    void BroadcastMessage(std::string_view method, const Variant& arg = {});

    template <class R>
    static void Describe(R& r) {
        r.property("name", &GameObject::name, &GameObject::set_name);
        r.property("activeSelf", &GameObject::activeSelf);
        r.property("activeInHierarchy", &GameObject::activeInHierarchy);
        r.property("layer", &GameObject::layer, &GameObject::set_layer);
        r.property("tag", &GameObject::tag, &GameObject::set_tag);
        r.method("SetActive", &GameObject::SetActive);
        r.method("CompareTag", &GameObject::CompareTag);
    }

    // Internal: attaches a freshly constructed component.
    Ref<Component> Attach(Ref<Component> component);

protected:
    void OnDestroyObject() override;

private:
    friend class Transform;
    friend class Scene;
    friend class SceneManager;
    friend class Component;

    // Appends without clearing, so CollectTree can gather a whole hierarchy in one vector.
    template <class T>
    void CollectOwn(std::vector<Ref<T>>& out) const {
        for (const auto& c : m_components)
            if (dynamic_cast<T*>(c.get()) && !c->IsDestroyed()) out.push_back(std::static_pointer_cast<T>(c));
    }
    template <class T>
    void CollectTree(std::vector<Ref<T>>& out, bool includeInactive) const;

    // Recomputes activeInHierarchy below this object and drives the components' activation.
    void UpdateActiveInHierarchy(bool parentActive);
    void SetSceneRecursive(Scene* scene);
    void RemoveComponent(Component* component);

    // Points at the Transform that m_components owns. Attach sets it and refuses a second one.
    Transform* m_transform = nullptr;
    // Null for a detached object, which therefore cannot be active.
    Scene* m_scene = nullptr;
    bool m_activeSelf = true;
    // Cached by UpdateActiveInHierarchy: own flag on, parent active, in a scene, not destroyed.
    // With a parent that is off and a child whose own flag is on, the child's value is false.
    bool m_activeInHierarchy = false;
    bool m_destroying = false;
    int m_layer = 0;
    std::string m_tag = "Untagged";
    std::vector<Ref<Component>> m_components;
};

} // namespace Engine

#include "engine/object/Transform.h"

namespace Engine {

// Defined down here because the bodies call members of Transform, which is only forward-declared
// above the class. Results come parent first, then each child's branch in order.
template <class T>
void GameObject::CollectTree(std::vector<Ref<T>>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    CollectOwn(out);
    for (std::size_t i = 0; i < m_transform->childCount(); ++i)
        m_transform->GetChild(i)->gameObject()->CollectTree(out, includeInactive);
}

// Depth first, starting with this object: a match deep in the first child's branch beats one
// directly on the second child.
template <class T>
Ref<T> GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    if (auto c = GetComponent<T>()) return c;
    for (std::size_t i = 0; i < m_transform->childCount(); ++i)
        if (auto c = m_transform->GetChild(i)->gameObject()->template GetComponentInChildren<T>(includeInactive))
            return c;
    return nullptr;
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Ref<T>> out;
    CollectTree(out, includeInactive);
    return out;
}

template <class T>
Ref<T> GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = m_transform; t; t = t->parent()) {
        const GameObject* go = t->gameObject();
        // Skips the object but keeps climbing, since an inactive object may sit under an active
        // parent.
        if (!includeInactive && !go->m_activeInHierarchy) continue;
        if (auto c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

// The Component versions forward to the owning object, so a component can find itself; a detached
// one gets null.
template <class T>
Ref<T> Component::GetComponent() const {
    return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr;
}
template <class T>
Ref<T> Component::GetComponentInChildren(bool includeInactive) const {
    return m_gameObject ? m_gameObject->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
Ref<T> Component::GetComponentInParent(bool includeInactive) const {
    return m_gameObject ? m_gameObject->GetComponentInParent<T>(includeInactive) : nullptr;
}

} // namespace Engine
