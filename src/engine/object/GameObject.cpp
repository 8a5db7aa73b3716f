/*
 * Builds scene objects, finds them, and drives the activation, messaging and destruction of their
 * components. An object counts as active only when its own flag is on, its parent is active and it
 * belongs to a scene; UpdateActiveInHierarchy stores that result and pushes it down the tree.
 * Callbacks can change components and children at any moment, so the loops that call them walk
 * copies of the lists.
 */
#include "engine/object/GameObject.h"

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"

namespace Engine {

CORVANE_DEFINE_TYPE(GameObject, "GameObject")

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

Ref<GameObject> GameObject::Create(std::string name) {
    Scene* scene = Runtime::Current().scenes().GetActiveScene();
    if (!scene) throw InvalidOperationException("no scene is loaded");
    auto go = CreateDetached(std::move(name));
    scene->AddRoot(go);
    return go;
}

Ref<GameObject> GameObject::CreateDetached(std::string name) {
    auto go = std::make_shared<GameObject>();
    go->Object::set_name(std::move(name));
    // m_scene is still null here, so the object is inactive and components attached to it do not
    // awake yet.
    go->Attach(std::make_shared<Transform>());
    return go;
}

namespace {
Ref<GameObject> FindByName(const Transform* t, std::string_view name) {
    const GameObject* go = t->gameObject();
    // An inactive object ends the search of its whole branch, because nothing below it can be
    // active either.
    if (!go->activeInHierarchy()) return nullptr;
    if (go->name() == name) return const_cast<GameObject*>(go)->SelfRef<GameObject>();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        if (auto found = FindByName(t->GetChild(i), name)) return found;
    return nullptr;
}
} // namespace

Ref<GameObject> GameObject::Find(std::string_view nameOrPath) {
    Runtime* rt = Runtime::TryCurrent();
    if (!rt || nameOrPath.empty()) return nullptr;
    const bool isPath = nameOrPath.find('/') != std::string_view::npos;
    std::string_view path = nameOrPath;
    // With "/Canvas/Panel/Button" the leading slash goes, first becomes "Canvas" and rest
    // "Panel/Button". A path without a further slash, such as "/Canvas", leaves rest empty and the
    // root itself is the match.
    if (isPath && path.front() == '/') path.remove_prefix(1);
    std::string_view first = path.substr(0, path.find('/'));
    std::string_view rest = path.find('/') == std::string_view::npos ? std::string_view{} : path.substr(path.find('/') + 1);
    for (Scene* scene : rt->scenes().AllLoadedScenes()) {
        for (const auto& root : scene->GetRootGameObjects()) {
            if (!isPath) {
                if (auto found = FindByName(root->transform(), nameOrPath)) return found;
                continue;
            }
            if (root->name() != first) continue;
            Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject()->SelfRef<GameObject>();
        }
    }
    return nullptr;
}

void GameObject::set_layer(int value) {
    if (value < 0 || value > 31)
        throw ArgumentException("A game object can only be in one layer. The layer needs to be in the range [0...31]");
    m_layer = value;
}

void GameObject::SetActive(bool value) {
    if (IsDestroyed() || m_activeSelf == value) return;
    m_activeSelf = value;
    const Transform* parent = m_transform ? m_transform->parent() : nullptr;
    // A root has no parent to ask, so being in a scene stands in for an active parent. A detached
    // root gets false and stays inactive.
    bool parentActive = parent ? parent->gameObject()->m_activeInHierarchy : m_scene != nullptr;
    UpdateActiveInHierarchy(parentActive);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && m_activeSelf && m_scene != nullptr && !IsDestroyed();
    if (now != m_activeInHierarchy) {
        m_activeInHierarchy = now;
        // Hooks may add, destroy or move components. The copy keeps the iteration valid, and the
        // checks skip a component that has been destroyed or has left this object. If a hook flips
        // the active state, the nested call has already notified the components, so this loop
        // stops.
        auto snapshot = m_components;
        for (const auto& c : snapshot) {
            if (c->IsDestroyed() || c->m_gameObject != this) continue;
            if (m_activeInHierarchy != now) break;  // changed again from inside a callback
            c->OnActivation(now);
        }
    }
    if (!m_transform) return;
    // The children are visited even when this object's own state did not change. They receive the
    // current m_activeInHierarchy, not the local result, since a hook may have changed it; a child
    // that was destroyed or reparented meanwhile is skipped.
    auto children = m_transform->m_children;
    for (const auto& child : children)
        if (!child->IsDestroyed() && child->m_transform->m_parent == m_transform)
            child->UpdateActiveInHierarchy(m_activeInHierarchy);
}

void GameObject::SetSceneRecursive(Scene* scene) {
    m_scene = scene;
    if (!m_transform) return;
    for (const auto& child : m_transform->m_children) child->SetSceneRecursive(scene);
}

Ref<Component> GameObject::Attach(Ref<Component> component) {
    if (IsDestroyed()) throw InvalidOperationException("cannot add a component to a destroyed object");
    if (auto* t = dynamic_cast<Transform*>(component.get())) {
        if (m_transform) throw InvalidOperationException("an object has exactly one Transform");
        m_transform = t;
    }
    // The owner must be set before OnAttached, because Behaviour::OnAttached reads gameObject()
    // without a null check. On an active object that call can run Awake and OnEnable before Attach
    // returns.
    component->m_gameObject = this;
    m_components.push_back(component);
    component->OnAttached();
    return component;
}

Ref<Component> GameObject::AddComponent(const TypeInfo& type) {
    if (!type.IsA(Component::StaticType()))
        throw ArgumentException("'" + type.name() + "' is not a component type");
    auto obj = type.Create();
    auto component = std::dynamic_pointer_cast<Component>(obj);
    if (!component) throw ArgumentException("'" + type.name() + "' did not create a component");
    return Attach(std::move(component));
}

Ref<Component> GameObject::GetComponent(const TypeInfo& type) const {
    for (const auto& c : m_components)
        if (!c->IsDestroyed() && c->GetTypeInfo().IsA(type)) return c;
    return nullptr;
}

void GameObject::RemoveComponent(Component* component) {
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == component) {
            m_components.erase(it);
            break;
        }
    }
}

void GameObject::SendMessage(std::string_view method, const Variant& arg) {
    if (IsDestroyed() || !m_activeInHierarchy) return;
    auto snapshot = m_components;
    for (const auto& c : snapshot) {
        if (c->IsDestroyed()) continue;
        // The catch sits inside the loop, so a component that throws is logged and the rest still
        // get the message.
        try {
            c->ReceiveMessage(method, arg);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
}

void GameObject::BroadcastMessage(std::string_view method, const Variant& arg) {
    // Each descendant repeats this check, so an inactive one receives nothing, and neither does
    // its branch.
    if (IsDestroyed() || !m_activeInHierarchy) return;
    SendMessage(method, arg);
    if (!m_transform) return;
    auto children = m_transform->m_children;
    for (const auto& child : children) child->BroadcastMessage(method, arg);
}

void GameObject::OnDestroyObject() {
    m_destroying = true;
    // Children first, then this object's components (the Transform last).
    if (m_transform) {
        // A copy is needed because every child detaches its own Transform from this one while it
        // is being destroyed.
        auto children = m_transform->m_children;
        for (const auto& child : children) Object::DestroyImmediate(child);
    }
    // Deactivation comes while the components are still attached, so one's OnDisable can reach the
    // others. It also clears m_live in each Behaviour, so the OnRemoved that follows does not run
    // OnDisable a second time.
    if (m_activeInHierarchy) {
        m_activeInHierarchy = false;
        auto snapshot = m_components;
        for (const auto& c : snapshot)
            if (!c->IsDestroyed()) c->OnActivation(false);
    }
    // A fresh copy, since the hooks above may have changed the list and each destruction erases
    // its entry through RemoveComponent. Components go in reverse order of attachment.
    auto snapshot = m_components;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (it->get() != m_transform) Object::DestroyImmediate(*it);
    if (m_transform) {
        m_transform->DetachFromParent();
        // This reference holds the Transform while RemoveComponent drops the list's own.
        Ref<Component> t = m_transform->SelfRef<Component>();
        Object::DestroyImmediate(t);
    }
    m_components.clear();
    m_scene = nullptr;
}

} // namespace Engine
