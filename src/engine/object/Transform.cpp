/*
 * Keeps the object tree and converts between local and world space. Only the local position,
 * rotation and scale are stored; world values are worked out by climbing m_parent on each call, so
 * nothing has to be refreshed when an ancestor moves. A parent's m_children holds owning
 * references while m_parent is a plain pointer, so the two must change together; objects without a
 * parent are listed by their scene instead. SetParent ties both halves together, since it moves
 * the object in the tree and then recomputes the local values.
 */
#include "engine/object/Transform.h"

#include <algorithm>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/scenes/Scene.h"

namespace Engine {

template <class R>
void Transform::Describe(R& r) {
    r.field("localPosition", &Transform::m_localPosition);
    r.field("localRotation", &Transform::m_localRotation);
    r.field("localScale", &Transform::m_localScale);
    r.method("GetSiblingIndex", &Transform::GetSiblingIndex);
    r.property("childCount", &Transform::childCount);
}
CORVANE_DEFINE_TYPE(Transform, "Transform")

bool Transform::CanBeDestroyed() const {
    // Once the owning object is itself being destroyed, its Transform may go with it.
    if (!gameObject() || gameObject()->destroying()) return true;
    Debug::LogError("Destroying the Transform of an object is not permitted; destroy the object instead.");
    return false;
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(std::size_t index) const {
    if (index >= m_children.size()) throw IndexOutOfRangeException("Transform child out of bounds");
    return m_children[index]->transform();
}

// Empty parts are skipped, so "/Panel//Button/" finds the same as "Panel/Button", and an empty
// path gives this transform. The first child with a matching name is followed without
// backtracking: a second "Panel" is not searched when the first has no "Button".
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (const auto& child : t->m_children)
            if (child->name() == part) {
                next = child->transform();
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

// The walk starts at this transform, so it counts as its own child; SetParent relies on that to
// refuse itself as parent.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == other) return true;
    return false;
}

std::size_t Transform::GetSiblingIndex() const {
    if (!m_parent) {
        if (Scene* s = gameObject()->scene()) return s->RootIndexOf(gameObject());
        return 0;
    }
    for (std::size_t i = 0; i < m_parent->m_children.size(); ++i)
        if (m_parent->m_children[i].get() == gameObject()) return i;
    return 0;
}

void Transform::SetSiblingIndex(std::size_t index) {
    if (!m_parent) {
        if (Scene* s = gameObject()->scene()) s->MoveRoot(gameObject(), index);
        return;
    }
    auto& list = m_parent->m_children;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == gameObject(); });
    if (it == list.end()) return;
    // Keeps the object alive while it is out of the list that owns it.
    Ref<GameObject> self = *it;
    list.erase(it);
    // Clamped after the erase, so the index counts the other siblings: with four children, index 9
    // becomes 3, the last place.
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void Transform::SetAsLastSibling() {
    std::size_t count = m_parent ? m_parent->m_children.size()
                                 : (gameObject()->scene() ? gameObject()->scene()->rootCount() : 1);
    SetSiblingIndex(count - 1);
}

// Erasing the list entry drops an owning reference, so the caller must hold its own if the object
// is to live on.
void Transform::DetachFromParent() {
    GameObject* go = gameObject();
    if (m_parent) {
        auto& list = m_parent->m_children;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == go; }),
                   list.end());
        m_parent = nullptr;
    } else if (Scene* s = go->scene()) {
        s->RemoveRoot(go);
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject* go = gameObject();
    if (parent == m_parent || IsNull(go)) return;
    // A cycle would make the upward walks, such as root(), run forever.
    if (parent && parent->IsChildOf(this)) {
        Debug::LogError("Cannot make an object a child of itself or of one of its descendants.");
        return;
    }
    if (parent && IsNull(parent->gameObject())) return;
    // World values depend on m_parent, so they are read before it changes.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();

    Ref<GameObject> self = go->SelfRef<GameObject>();
    Scene* scene = go->scene();
    DetachFromParent();
    if (parent) {
        m_parent = parent;
        parent->m_children.push_back(self);
        // The new parent may belong to another scene, so the whole subtree follows it.
        go->SetSceneRecursive(parent->gameObject()->scene());
    } else if (scene) {
        scene->AddRootRaw(self);
    }

    if (worldPositionStays) {
        set_position(worldPos);
        set_rotation(worldRot);
        // Undoes the product in lossyScale(): a world scale of 6 under a parent scale of 2 gives a
        // local 3. A zero parent axis gives 0 rather than a division by zero.
        Vector3 parentScale = m_parent ? m_parent->lossyScale() : Vector3(1, 1, 1);
        auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
        m_localScale = Vector3(div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                               div(worldScale.z, parentScale.z));
    }
    // A root has no parent to ask, so being in a scene counts as an active parent.
    bool parentActive = m_parent ? m_parent->gameObject()->activeInHierarchy() : go->scene() != nullptr;
    go->UpdateActiveInHierarchy(parentActive);
}

Vector3 Transform::position() const {
    if (!m_parent) return m_localPosition;
    return m_parent->TransformPoint(m_localPosition);
}

void Transform::set_position(const Vector3& world) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
    if (!m_parent) return m_localRotation;
    return m_parent->rotation() * m_localRotation;
}

void Transform::set_rotation(const Quaternion& world) {
    // Inverts the product in rotation(): for a parent at 90 degrees and a world angle of 120 about
    // the same axis, the local angle is 30.
    m_localRotation = m_parent ? Quaternion::Inverse(m_parent->rotation()) * world : world;
}

Vector3 Transform::lossyScale() const {
    if (!m_parent) return m_localScale;
    return Vector3::Scale(m_parent->lossyScale(), m_localScale);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    const Matrix4x4 local = Matrix4x4::TRS(m_localPosition, m_localRotation, m_localScale);
    // The parent's matrix stands on the left, so a point passes through this object's TRS first
    // and then through each ancestor's.
    return m_parent ? m_parent->localToWorldMatrix() * local : local;
}

// Scales, then rotates, then moves: at position (1, 0, 0) with scale 2 and no rotation, (3, 0, 0)
// becomes (7, 0, 0).
Vector3 Transform::TransformPoint(const Vector3& local) const {
    Vector3 p = rotation() * Vector3::Scale(lossyScale(), local);
    return position() + p;
}

// Takes the steps of TransformPoint in reverse order, so (7, 0, 0) in that example returns to (3,
// 0, 0). An axis with zero scale yields 0.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
    Vector3 d = Quaternion::Inverse(rotation()) * (world - position());
    Vector3 s = lossyScale();
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return Vector3(div(d.x, s.x), div(d.y, s.y), div(d.z, s.z));
}

} // namespace Engine
