#pragma once
// Position, rotation and scale of a scene object, and its place in the hierarchy:
// a parent and an ordered list of children.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Matrix4x4.h"
#include "engine/object/Component.h"

namespace Engine {
class GameObject;
}

namespace Engine {

class Transform : public Component {
    CORVANE_OBJECT(Transform, Component)
public:
    Transform() = default;

    Transform* parent() const { return m_parent; }
    // Keeps the world position, rotation and scale when worldPositionStays.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void set_parent(Transform* parent) { SetParent(parent, true); }
    Transform* root() const;

    std::size_t childCount() const { return m_children.size(); }
    Transform* GetChild(std::size_t index) const;  // throws IndexOutOfRangeException
    // A descendant by name, or by slash path ("Panel/Button"); null when not found.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;

    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    const Vector3& localPosition() const { return m_localPosition; }
    void set_localPosition(const Vector3& v) { m_localPosition = v; }
    const Quaternion& localRotation() const { return m_localRotation; }
    void set_localRotation(const Quaternion& q) { m_localRotation = q; }
    const Vector3& localScale() const { return m_localScale; }
    void set_localScale(const Vector3& v) { m_localScale = v; }
    Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void set_localEulerAngles(const Vector3& e) { m_localRotation = Quaternion::Euler(e.x, e.y, e.z); }

    Vector3 position() const;
    void set_position(const Vector3& world);
    Quaternion rotation() const;
    void set_rotation(const Quaternion& world);
    Vector3 lossyScale() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void set_eulerAngles(const Vector3& e) { set_rotation(Quaternion::Euler(e.x, e.y, e.z)); }
    // The object's own axes in world space.
    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    // Local space to world space: the parents' matrices times this one's TRS.
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;

    template <class R>
    static void Describe(R& r);

protected:
    bool CanBeDestroyed() const override;

private:
    friend class GameObject;
    void DetachFromParent();

    Transform* m_parent = nullptr;
    std::vector<Ref<GameObject>> m_children;  // a parent owns its children
    Vector3 m_localPosition{0, 0, 0};
    Quaternion m_localRotation = Quaternion::identity();
    Vector3 m_localScale{1, 1, 1};
};

} // namespace Engine
