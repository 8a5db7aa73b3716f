// Scene objects as scripts see them: Object, GameObject, Component, Behaviour, Transform and
// Coroutine. Components are named by their type names, as scripts have no C++ types to pass.
#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/object/Behaviour.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"
#include "engine/object/Object.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Coroutine.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/exports/SceneHandle.h"

namespace Engine::Lua {

namespace {

// Lookups answer nothing for an unknown name; adding needs a real component type.
const TypeInfo* TypeNamed(const std::string& name) { return TypeInfo::Find(name); }

// The missing type becomes an exception here, so a misspelled name stops the script at the call
// and the reference returned is never null. Only the existence of the name is tested at this
// point.
const TypeInfo& ComponentTypeNamed(const std::string& name) {
    const TypeInfo* type = TypeInfo::Find(name);
    if (!type) throw ArgumentException("no type named '" + name + "'");
    return *type;
}

Ref<Component> AddComponentNamed(GameObject& go, const std::string& typeName) {
    return go.AddComponent(ComponentTypeNamed(typeName));
}

// An unknown name and an absent component both give null, so a script cannot tell a typing mistake
// from a missing component by the result alone.
Ref<Component> GetComponentNamed(const GameObject& go, const std::string& typeName) {
    const TypeInfo* type = TypeNamed(typeName);
    return type ? go.GetComponent(*type) : nullptr;
}

// IsA also accepts derived types, so asking for a base type lists every component built on it, in
// the order the object holds them. An unknown name gives an empty list rather than an error.
std::vector<Ref<Component>> GetComponentsNamed(const GameObject& go, const std::string& typeName) {
    std::vector<Ref<Component>> out;
    const TypeInfo* type = TypeNamed(typeName);
    if (!type) return out;
    // A destroyed component can still be in the object's list, hence the check before the type
    // test.
    for (const auto& c : go.components())
        if (!c->IsDestroyed() && c->GetTypeInfo().IsA(*type)) out.push_back(c);
    return out;
}

// Depth-first search: the object itself, then each child's whole subtree in child order. If child
// 0 has a match on its own child and child 1 has one directly, the deeper one under child 0 is
// returned, because that subtree is finished first.
Ref<Component> FindInChildren(const GameObject& go, const TypeInfo& type, bool includeInactive) {
    // Returning here drops the whole subtree and not just this object, so nothing below an
    // inactive object is examined unless includeInactive is set.
    if (!includeInactive && !go.activeInHierarchy()) return nullptr;
    if (auto c = go.GetComponent(type)) return c;
    const Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        if (auto c = FindInChildren(*t->GetChild(i)->gameObject(), type, includeInactive)) return c;
    return nullptr;
}

// Same walk as FindInChildren, but it doesn't stop at the first match. Each level appends to the
// one shared list, so a parent's components come before those of its children, and the caller must
// pass in an empty list if it wants only this result.
void CollectInChildren(const GameObject& go, const TypeInfo& type, bool includeInactive,
                       std::vector<Ref<Component>>& out) {
    if (!includeInactive && !go.activeInHierarchy()) return;
    for (const auto& c : go.components())
        if (!c->IsDestroyed() && c->GetTypeInfo().IsA(type)) out.push_back(c);
    const Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        CollectInChildren(*t->GetChild(i)->gameObject(), type, includeInactive, out);
}

// The name is resolved once, before the recursion, so the walk compares types and not strings.
Ref<Component> GetComponentInChildrenNamed(const GameObject& go, const std::string& typeName, bool includeInactive) {
    const TypeInfo* type = TypeNamed(typeName);
    return type ? FindInChildren(go, *type, includeInactive) : nullptr;
}
// The short script form, without the flag: inactive objects are skipped.
Ref<Component> GetComponentInChildrenActive(const GameObject& go, const std::string& typeName) {
    return GetComponentInChildrenNamed(go, typeName, false);
}

std::vector<Ref<Component>> GetComponentsInChildrenNamed(const GameObject& go, const std::string& typeName,
                                                         bool includeInactive) {
    std::vector<Ref<Component>> out;
    if (const TypeInfo* type = TypeNamed(typeName)) CollectInChildren(go, *type, includeInactive, out);
    return out;
}
std::vector<Ref<Component>> GetComponentsInChildrenActive(const GameObject& go, const std::string& typeName) {
    return GetComponentsInChildrenNamed(go, typeName, false);
}

// The walk starts at the object itself, so its own component wins over one on an ancestor. It ends
// at the root, whose parent is null.
Ref<Component> GetComponentInParentNamed(const GameObject& go, const std::string& typeName, bool includeInactive) {
    const TypeInfo* type = TypeNamed(typeName);
    if (!type) return nullptr;
    for (const Transform* t = go.transform(); t; t = t->parent()) {
        const GameObject* g = t->gameObject();
        // An inactive object is passed over but the climb goes on, unlike the child search, which
        // gives up the branch. With an inactive object under an active parent, the parent's
        // component is still found.
        if (!includeInactive && !g->activeInHierarchy()) continue;
        if (auto c = g->GetComponent(*type)) return c;
    }
    return nullptr;
}
Ref<Component> GetComponentInParentActive(const GameObject& go, const std::string& typeName) {
    return GetComponentInParentNamed(go, typeName, false);
}

// A member function pointer does not carry default arguments, so the form with only a method name
// needs a function of its own. The full form is exported straight from GameObject.
void SendMessageNoArgument(GameObject& go, const std::string& method) { go.SendMessage(method); }
void BroadcastMessageNoArgument(GameObject& go, const std::string& method) { go.BroadcastMessage(method); }

// A component reaches the same lookups through its object.
template <class R, class... A>
struct OnObject {
    // The lookup is a template argument, so each use of Call is a distinct plain function whose
    // address can be exported. With GetComponentNamed it becomes a function of a Component and a
    // string that returns Ref<Component>.
    template <R (*Fn)(const GameObject&, A...)>
    static R Call(const Component& c, A... a) {
        // This must come before the dereference below. A component without an object raises an
        // error, whereas a lookup that finds nothing returns null or an empty list.
        if (!c.gameObject()) throw InvalidOperationException("the component is not attached to an object");
        return Fn(*c.gameObject(), a...);
    }
};

// Self space, as scripts usually mean: along the object's own axes.
void Translate(Transform& t, const Vector3& translation) { t.set_position(t.position() + t.rotation() * translation); }
// The offset is turned by the object's rotation in Translate: if its z axis points along world x,
// then (0, 0, 2) moves it 2 units along world x.
void TranslateXYZ(Transform& t, float x, float y, float z) { Translate(t, Vector3(x, y, z)); }
// The new turn is multiplied on the right, so it is applied about the object's own axes. Swapping
// the factors would turn it about the parent's axes instead.
void Rotate(Transform& t, const Vector3& eulers) {
    t.set_localRotation(t.localRotation() * Quaternion::Euler(eulers));
}
void RotateXYZ(Transform& t, float x, float y, float z) { Rotate(t, Vector3(x, y, z)); }
// The direction is the target minus the object's position: from (1, 0, 0) towards (1, 0, 5) it is
// (0, 0, 5). Both points are in world space, so the world rotation is set, not the local one.
void LookAt(Transform& t, const Vector3& worldPosition) {
    Vector3 forward = worldPosition - t.position();
    // A target at the object's own position gives a zero vector, which has no direction, so the
    // rotation is left as it is.
    if (forward.sqrMagnitude() > 0.0f) t.set_rotation(Quaternion::LookRotation(forward));
}
// The target's position is read once, at the call; the object does not follow the target
// afterwards.
void LookAtTransform(Transform& t, Transform& target) { LookAt(t, target.position()); }
void SetParentKeepingWorld(Transform& t, Transform* parent) { t.SetParent(parent, true); }

// Despite the name this is the ordinary Destroy with its remaining arguments left at their
// defaults, not DestroyImmediate.
void DestroyNow(const Ref<Object>& obj) { Object::Destroy(obj); }
// Passes the original alone and leaves the other arguments of Instantiate at their defaults.
Ref<GameObject> InstantiateRoot(const Ref<GameObject>& original) { return Instantiate(original); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

// A name registered twice has two forms with different parameters. Here the short forms of Destroy
// and Instantiate stand beside the full host functions.
CORVANE_LUA_EXPORT_AS(Object, "Object", [](auto& r) {
    r.summary("Base of every host object; a destroyed object reads as null (IsNull).");
    r.property("name", &Object::name, &Object::set_name);
    r.property("hideFlags", &Object::hideFlags, &Object::set_hideFlags);
    r.method("GetInstanceID", &Object::GetInstanceID);
    r.method("ToString", &Object::ToString);
    r.method("Destroy", &L::DestroyNow);
    r.method("Destroy", &Object::Destroy);
    r.method("DestroyImmediate", &Object::DestroyImmediate);
    r.method("DontDestroyOnLoad", &Object::DontDestroyOnLoad);
    r.method("Instantiate", &L::InstantiateRoot);
    r.method("Instantiate", &Instantiate);
})

CORVANE_LUA_EXPORT_AS(GameObject, "GameObject", [](auto& r) {
    r.summary("A scene object: a name, a transform in a hierarchy, an active flag and components.");
    // The plus sign turns the lambda into a plain function pointer, which gives the builder a
    // definite signature to read.
    r.method("New", +[] { return GameObject::Create(); });
    r.method("New", +[](const std::string& name) { return GameObject::Create(name); });
    r.method("CreateDetached", +[](const std::string& name) { return GameObject::CreateDetached(name); });
    r.method("Find", &GameObject::Find);
    r.property("transform", &GameObject::transform);
    r.property("scene", &GameObject::scene);
    // Both active flags are exported without a setter, so scripts change the state through
    // SetActive.
    r.property("activeSelf", &GameObject::activeSelf);
    r.property("activeInHierarchy", &GameObject::activeInHierarchy);
    r.property("layer", &GameObject::layer, &GameObject::set_layer);
    r.property("tag", &GameObject::tag, &GameObject::set_tag);
    r.method("CompareTag", &GameObject::CompareTag);
    r.method("SetActive", &GameObject::SetActive);
    // Free functions that take the object as their first parameter are registered with extension,
    // while GameObject's own members go through method.
    r.extension("AddComponent", &L::AddComponentNamed);
    r.extension("GetComponent", &L::GetComponentNamed);
    r.extension("GetComponents", &L::GetComponentsNamed);
    r.extension("GetComponentInChildren", &L::GetComponentInChildrenActive);
    r.extension("GetComponentInChildren", &L::GetComponentInChildrenNamed);
    r.extension("GetComponentsInChildren", &L::GetComponentsInChildrenActive);
    r.extension("GetComponentsInChildren", &L::GetComponentsInChildrenNamed);
    r.extension("GetComponentInParent", &L::GetComponentInParentActive);
    r.extension("GetComponentInParent", &L::GetComponentInParentNamed);
    r.extension("SendMessage", &L::SendMessageNoArgument);
    r.method("SendMessage", &GameObject::SendMessage);
    r.extension("BroadcastMessage", &L::BroadcastMessageNoArgument);
    r.method("BroadcastMessage", &GameObject::BroadcastMessage);
})

CORVANE_LUA_EXPORT_AS(Component, "Component", [](auto& r) {
    r.summary("A piece of behaviour or data attached to one scene object.");
    r.property("gameObject", &Component::gameObject);
    r.property("transform", &Component::transform);
    using One = L::OnObject<Ref<Component>, const std::string&>;
    using Many = L::OnObject<std::vector<Ref<Component>>, const std::string&>;
    using OneFlag = L::OnObject<Ref<Component>, const std::string&, bool>;
    using ManyFlag = L::OnObject<std::vector<Ref<Component>>, const std::string&, bool>;
    // The four aliases fix the return type and the parameters after the object, so each lookup
    // must be paired with the alias of its own signature: One for a name alone, OneFlag for a name
    // and the includeInactive flag. The Many pair does the same for lists.
    r.extension("GetComponent", &One::template Call<&L::GetComponentNamed>);
    r.extension("GetComponents", &Many::template Call<&L::GetComponentsNamed>);
    r.extension("GetComponentInChildren", &One::template Call<&L::GetComponentInChildrenActive>);
    r.extension("GetComponentInChildren", &OneFlag::template Call<&L::GetComponentInChildrenNamed>);
    r.extension("GetComponentsInChildren", &Many::template Call<&L::GetComponentsInChildrenActive>);
    r.extension("GetComponentsInChildren", &ManyFlag::template Call<&L::GetComponentsInChildrenNamed>);
    r.extension("GetComponentInParent", &One::template Call<&L::GetComponentInParentActive>);
    r.extension("GetComponentInParent", &OneFlag::template Call<&L::GetComponentInParentNamed>);
})

CORVANE_LUA_EXPORT_AS(Behaviour, "Behaviour", [](auto& r) {
    r.summary("A component with a life cycle that can run routines.");
    r.property("enabled", &Behaviour::enabled, &Behaviour::set_enabled);
    r.property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
    r.method("StartCoroutine", &Behaviour::StartCoroutine);  // a function or a coroutine
    r.method("StopCoroutine", &Behaviour::StopCoroutine);
    r.method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
})

CORVANE_LUA_EXPORT_AS(Transform, "Transform", [](auto& r) {
    r.summary("Position, rotation and scale of a scene object, and its place in the hierarchy.");
    r.property("position", &Transform::position, &Transform::set_position);
    r.property("localPosition", &Transform::localPosition, &Transform::set_localPosition);
    r.property("rotation", &Transform::rotation, &Transform::set_rotation);
    r.property("localRotation", &Transform::localRotation, &Transform::set_localRotation);
    r.property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles);
    r.property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles);
    r.property("localScale", &Transform::localScale, &Transform::set_localScale);
    r.property("lossyScale", &Transform::lossyScale);
    r.property("forward", &Transform::forward);
    r.property("right", &Transform::right);
    r.property("up", &Transform::up);
    r.property("parent", &Transform::parent, &Transform::set_parent);
    r.property("root", &Transform::root);
    r.property("childCount", &Transform::childCount);
    // The one-argument form passes true for the second argument; the form below lets the script
    // choose it.
    r.extension("SetParent", &L::SetParentKeepingWorld);
    r.method("SetParent", &Transform::SetParent);
    r.method("Find", &Transform::Find);
    r.method("GetChild", &Transform::GetChild);
    r.method("IsChildOf", &Transform::IsChildOf);
    r.method("GetSiblingIndex", &Transform::GetSiblingIndex);
    r.method("SetSiblingIndex", &Transform::SetSiblingIndex);
    r.method("SetAsFirstSibling", &Transform::SetAsFirstSibling);
    r.method("SetAsLastSibling", &Transform::SetAsLastSibling);
    r.method("TransformPoint", &Transform::TransformPoint);
    r.method("InverseTransformPoint", &Transform::InverseTransformPoint);
    r.extension("Translate", &L::Translate);
    r.extension("Translate", &L::TranslateXYZ);
    r.extension("Rotate", &L::Rotate);
    r.extension("Rotate", &L::RotateXYZ);
    // The two forms differ only in the argument's type, a point or a Transform.
    r.extension("LookAt", &L::LookAt);
    r.extension("LookAt", &L::LookAtTransform);
})

CORVANE_LUA_EXPORT_AS(Coroutine, "Coroutine", [](auto& r) {
    r.summary("A started routine: the handle to stop it or wait for it.");
    r.property("isDone", &Coroutine::IsDone);
    r.property("owner", &Coroutine::owner);
})

namespace {
// The constant exists so that its initializer runs ExportEnum during static initialization; its
// value is not read, hence maybe_unused.
[[maybe_unused]] const bool corvane_lua_hide_flags = Engine::Lua::ExportEnum<HideFlags>(
    "HideFlags", {{"None", HideFlags::None}, {"HideInHierarchy", HideFlags::HideInHierarchy}, {"DontSave", HideFlags::DontSave}});
} // namespace
